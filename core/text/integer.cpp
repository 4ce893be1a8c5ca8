// Integers as typed, under the two sets of rules the programs use: the
// option parser's (sign and base prefix) and the verdict's (plain decimal).
#include "text.h"

namespace text {

namespace {

// Digits of the base, accumulated as a magnitude; the negative range is one
// larger than the positive one. Nothing when a character is no digit of the
// base or the value does not fit.
std::optional<std::int64_t> signedValue(std::string_view digits, unsigned base, bool negative) {
  if (digits.empty()) return std::nullopt;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t v = 0;
  for (char c : digits) {
    const int d = hexValue(c);
    if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
    if (v > (limit - static_cast<unsigned>(d)) / base) return std::nullopt;
    v = v * base + static_cast<unsigned>(d);
  }
  return negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

// Takes a leading "+" or "-" off; true for "-".
bool takeSign(std::string_view& s) {
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return false;
  const bool negative = s[0] == '-';
  s.remove_prefix(1);
  return negative;
}

}  // namespace

std::optional<std::int64_t> parsePrefixedInteger(std::string_view s) {
  const bool negative = takeSign(s);
  unsigned base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    const char p = s[1];
    if (p == 'x' || p == 'X') base = 16, s.remove_prefix(2);
    else if (p == 'o' || p == 'O') base = 8, s.remove_prefix(2);
    else if (p == 'b' || p == 'B') base = 2, s.remove_prefix(2);
    else base = 8, s.remove_prefix(1);
  }
  return signedValue(s, base, negative);
}

std::optional<std::int64_t> parseSignedDecimal(std::string_view s) {
  const bool negative = takeSign(s);
  return signedValue(s, 10, negative);
}

}  // namespace text
