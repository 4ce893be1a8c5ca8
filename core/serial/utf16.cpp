/*
 * Converts between UTF-16 units and UTF-8 text without any system call. fromUtf16 joins surrogate
 * pairs and writes each code point through putUtf8. toUtf16 decodes one UTF-8 sequence at a time,
 * replaces malformed input with U+FFFD, and splits code points above U+FFFF into a pair.
 */
#include "utf16.h"

namespace serial {

namespace {

// The byte count is chosen by range: U+00E9 is below 0x800, so it becomes the two bytes C3 A9.
void putUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr char32_t replacement = 0xFFFD;

bool isHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string fromUtf16(const char16_t* units, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && units[i] != 0; ++i) {
    char32_t u = units[i];
    // A high surrogate joins the next unit only when that unit is a low surrogate inside n; D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (isHigh(u) && i + 1 < n && isLow(units[i + 1])) {
      putUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      putUtf8(out, isHigh(u) || isLow(u) ? replacement : u);
    }
  }
  return out;
}

std::optional<std::u16string> toUtf16(std::string_view text, bool nulOk) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    char32_t cp = replacement;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else {
      // The number of continuation bytes follows from the lead byte; C0, C1, stray continuation
      // bytes 80-BF and F5-FF end with 0 and become one U+FFFD.
      std::size_t need = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
      if (b > 0xF4) need = 0;
      bool ok = need > 0;
      char32_t v = need == 1 ? (b & 0x1F) : need == 2 ? (b & 0x0F) : (b & 0x07);
      for (std::size_t k = 1; ok && k <= need; ++k) {
        if (i + k >= text.size()) { ok = false; break; }
        auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) { ok = false; break; }
        v = (v << 6) | (c & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not text.
      if (ok && ((need == 2 && v < 0x800) || (need == 3 && (v < 0x10000 || v > 0x10FFFF)) ||
                 (v >= 0xD800 && v <= 0xDFFF)))
        ok = false;
      // On failure len stays 1, so only the lead byte is consumed and the bytes after it are
      // decoded afresh.
      if (ok) cp = v, len = need + 1;
    }
    if (cp == 0 && !nulOk) return std::nullopt;
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

}  // namespace serial
