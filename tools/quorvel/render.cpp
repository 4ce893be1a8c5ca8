/*
 * Turns serial-line bytes into readable text and typed text into bytes: quote pairs a printable
 * view with a hex listing, unescape resolves backslash escapes, and trimSpace strips white space
 * from both ends of UTF-8 text, measuring each character with spaceAt.
 */
#include "render.h"

#include "format.h"

namespace quorvel {

std::string quote(const serial::Bytes& bytes) {
  if (bytes.empty()) return "(ничего)";
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string shown, hex;
  shown.reserve(bytes.size());
  hex.reserve(bytes.size() * 3);
  for (auto b : bytes) {
    // Example: bytes 4F 4B 0D give the shown text OK. and the hex 4F 4B 0D; any byte outside 0x20
    // to 0x7E shows as a dot.
    shown += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
    if (!hex.empty()) hex += ' ';
    hex += digits[b >> 4];
    hex += digits[b & 0x0F];
  }
  return format("%q  [%s]", shown, hex);
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

serial::Bytes unescape(std::string_view text) {
  serial::Bytes out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char n = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\\') {
      // A known escape consumes two input bytes; any other backslash, and a \x without two hex
      // digits after it, falls through and is kept as itself.
      int escaped = n == 'n' ? 0x0A : n == 'r' ? 0x0D : n == 't' ? 0x09 : n == '\\' ? 0x5C : -1;
      if (escaped >= 0) {
        out.push_back(static_cast<std::uint8_t>(escaped));
        ++i;
        continue;
      }
      // This check keeps both digits inside the text: for \x4 at the very end, i+3 equals the
      // size, so the backslash stays literal.
      if (n == 'x' && i + 3 < text.size()) {
        int hi = hexValue(text[i + 2]), lo = hexValue(text[i + 3]);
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

namespace {

// Length of the white-space character that starts at text[i], or 0.
std::size_t spaceAt(std::string_view text, std::size_t i) {
  auto at = [&](std::size_t k) -> unsigned {
    // Past the end it gives 0x100, which no byte equals, so a character cut short by the end of
    // the text counts as no space.
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0x100;
  };
  unsigned c = at(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2) return at(1) == 0x85 || at(1) == 0xA0 ? 2 : 0;  // U+0085, U+00A0
  if (c == 0xE1) return at(1) == 0x9A && at(2) == 0x80 ? 3 : 0;   // U+1680
  if (c == 0xE3) return at(1) == 0x80 && at(2) == 0x80 ? 3 : 0;   // U+3000
  if (c != 0xE2) return 0;
  unsigned b = at(1), t = at(2);
  if (b == 0x80 && ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF)) return 3;
  if (b == 0x81 && t == 0x9F) return 3;  // U+205F
  return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = spaceAt(text, 0);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // Every white-space character is one to three bytes long and starts with
    // a byte that cannot continue another character, so a match on the last
    // one, two or three bytes is a whole character.
    std::size_t n = 0;
    for (std::size_t k = 1; k <= 3 && k <= text.size() && n == 0; ++k)
      if (spaceAt(text, text.size() - k) == k) n = k;
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace quorvel
