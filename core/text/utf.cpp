// UTF-8 and UTF-16, written out here rather than taken from the system:
// Windows' converters can't be tested on Linux, and both directions must
// turn broken input into U+FFFD the same way everywhere.
#include <cstdint>
#include <cstring>

#include "text.h"

namespace text {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
bool isSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
bool isHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// How many continuation bytes a lead byte announces; -1 for a byte that
// leads no well-formed sequence (continuations, C0, C1, F5..FF).
int continuationsAfter(unsigned char b) {
  if (b < 0x80) return 0;
  if (b >= 0xC2 && b <= 0xDF) return 1;
  if (b >= 0xE0 && b <= 0xEF) return 2;
  if (b >= 0xF0 && b <= 0xF4) return 3;
  return -1;
}

}  // namespace

utf8Step utf8At(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  const int need = continuationsAfter(b);
  if (need < 0 || s.size() - at - 1 < static_cast<std::size_t>(need)) return {};
  if (need == 0) return {b, 1, true};
  char32_t cp = need == 1 ? (b & 0x1F) : need == 2 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k <= need; ++k) {
    const auto c = static_cast<unsigned char>(s[at + k]);
    if (!isContinuation(c)) return {};
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not text.
  if ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || isSurrogate(cp))
    return {};
  return {cp, static_cast<std::size_t>(need) + 1, true};
}

bool validUtf8(std::string_view s) {
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    // Logs are mostly ASCII: eight bytes at a time while no high bit is set.
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    auto step = utf8At(s, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::size_t incompleteTail(std::string_view s) {
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const auto b = static_cast<unsigned char>(s[s.size() - back]);
    if (isContinuation(b)) continue;  // look further back for the lead byte
    const int need = continuationsAfter(b);
    if (need < static_cast<int>(back)) return 0;  // complete, or no lead byte at all
    // The bytes that are there must fit the lead, as utf8At would find once
    // the rest arrives: test with the largest continuation that could follow.
    std::string probe(s.substr(s.size() - back));
    probe.append(static_cast<std::size_t>(need) + 1 - back, '\x80');
    if (utf8At(probe, 0).valid) return back;
    probe.replace(back, std::string::npos, static_cast<std::size_t>(need) + 1 - back, '\xBF');
    return utf8At(probe, 0).valid ? back : 0;
  }
  return 0;
}

std::string replaceInvalid(std::string_view s) {
  if (validUtf8(s)) return std::string(s);
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto step = utf8At(s, i);
    if (step.valid) out.append(s.substr(i, step.length));
    else appendUtf8(out, replacement);
    i += step.length;
  }
  return out;
}

std::string visibleText(std::string_view s) {
  // Most texts (names, words) hold nothing to change: one quick look first.
  bool plain = true;
  for (std::size_t i = 0; i < s.size() && plain; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    plain = c >= 0x20 && c != 0x7F && !(c == 0xC2 && next < 0xA0);
  }
  if (plain && validUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto step = utf8At(s, i);
    const char32_t cp = step.cp;
    if (!step.valid) {
      appendUtf8(out, replacement);
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      static constexpr char digits[] = "0123456789ABCDEF";
      if (cp == '\t') out += "\\t";
      else if (cp == '\n') out += "\\n";
      else if (cp == '\r') out += "\\r";
      else {
        // Each byte of it, so unescape gives the very bytes back (a C1
        // control is two bytes in UTF-8: U+0085 is \xC2\x85).
        for (std::size_t k = 0; k < step.length; ++k) {
          const auto b = static_cast<unsigned char>(s[i + k]);
          out += {'\\', 'x', digits[b >> 4], digits[b & 0x0F]};
        }
      }
    } else {
      out.append(s.substr(i, step.length));
    }
    i += step.length;
  }
  return out;
}

void appendUtf8(std::string& out, char32_t cp) {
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

std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if (!isContinuation(c)) ++n;
  return n;
}

std::string fromUtf16(const char16_t* units, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && units[i] != 0; ++i) {
    char32_t u = units[i];
    if (isHigh(u) && i + 1 < n && isLow(units[i + 1])) {
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      appendUtf8(out, isSurrogate(u) ? replacement : u);
    }
  }
  return out;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<std::string> argumentsFromUtf16(int argc, const char16_t* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(fromUtf16(argv[i], std::u16string_view(argv[i]).size()));
  return args;
}

std::optional<std::u16string> toUtf16(std::string_view s, bool nulOk) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto step = utf8At(s, i);
    const char32_t cp = step.cp;
    if (cp == 0 && !nulOk) return std::nullopt;
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += step.length;
  }
  return out;
}

namespace {

// Length of the white-space character that starts at s[i], or 0.
std::size_t spaceAt(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) -> unsigned {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100;
  };
  unsigned c = at(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2) return at(1) == 0x85 || at(1) == 0xA0 ? 2 : 0;  // U+0085, U+00A0
  if (c == 0xE1) return at(1) == 0x9A && at(2) == 0x80 ? 3 : 0;  // U+1680
  if (c == 0xE3) return at(1) == 0x80 && at(2) == 0x80 ? 3 : 0;  // U+3000
  if (c != 0xE2) return 0;
  unsigned b = at(1), t = at(2);
  if (b == 0x80 && ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF)) return 3;
  if (b == 0x81 && t == 0x9F) return 3;  // U+205F
  return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = spaceAt(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Every white-space character is one to three bytes long and starts with
    // a byte that cannot continue another character, so a match on the last
    // one, two or three bytes is a whole character.
    std::size_t n = 0;
    for (std::size_t k = 1; k <= 3 && k <= s.size() && n == 0; ++k)
      if (spaceAt(s, s.size() - k) == k) n = k;
    if (n == 0) break;
    s.remove_suffix(n);
  }
  return s;
}

}  // namespace text
