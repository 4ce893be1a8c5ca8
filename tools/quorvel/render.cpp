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
      int escaped = n == 'n' ? 0x0A : n == 'r' ? 0x0D : n == 't' ? 0x09 : n == '\\' ? 0x5C : -1;
      if (escaped >= 0) {
        out.push_back(static_cast<std::uint8_t>(escaped));
        ++i;
        continue;
      }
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

}  // namespace quorvel
