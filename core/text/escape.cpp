// Hex digits, the escapes of typed text, and how bytes are shown.
#include "text.h"

namespace text {

namespace {

constexpr char upperDigits[] = "0123456789ABCDEF";

}  // namespace

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Upper-case pairs are separated by single spaces, so bytes 0x0A 0xFF give "0A FF"; the reserve
// allows three characters per byte.
std::string hexPairs(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (auto b : bytes) {
    if (!out.empty()) out += ' ';
    out += upperDigits[b >> 4];
    out += upperDigits[b & 0x0F];
  }
  return out;
}

// Only the quote and the backslash are escaped; every other character, control characters
// included, passes unchanged.
std::string quoted(std::string_view s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  q += '"';
  return q;
}

std::string quote(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "(ничего)";
  std::string shown;
  shown.reserve(bytes.size());
  // Printable ASCII is shown as itself and any other byte as a dot, with every byte also given in
  // hex beside it.
  for (auto b : bytes) shown += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
  return quoted(shown) + "  [" + hexPairs(bytes) + "]";
}

Bytes unescape(std::string_view typed) {
  Bytes out;
  out.reserve(typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    // n is NUL past the end, so a trailing backslash matches no escape and is kept as a plain
    // byte.
    const char n = i + 1 < typed.size() ? typed[i + 1] : '\0';
    if (c == '\\') {
      int escaped = n == 'n' ? 0x0A : n == 'r' ? 0x0D : n == 't' ? 0x09 : n == '\\' ? 0x5C : -1;
      if (escaped >= 0) {
        out.push_back(static_cast<std::uint8_t>(escaped));
        ++i;
        continue;
      }
      // \x needs two more characters after it; "\x4" at the end, or digits that are not hex, leave
      // the backslash as a plain byte, and the rest is read on.
      if (n == 'x' && i + 3 < typed.size()) {
        int hi = hexValue(typed[i + 2]), lo = hexValue(typed[i + 3]);
        if (hi >= 0 && lo >= 0) {
          out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
          i += 3;
          continue;
        }
      }
    }
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

}  // namespace text
