// One-byte code pages and UTF-16 back to UTF-8.
#include "encodings.h"

#include <array>

#include "logline.h"
#include "text.h"

namespace logbook {

namespace {

// The upper halves (0x80..0xFF) of the two code pages, as Unicode.
constexpr std::array<char16_t, 128> cp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
constexpr std::array<char16_t, 128> cp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// What a converter leaves where quorvel's own texts have a character the
// code page lacks, and the character. Longest first, so "<<" is not read as
// "<" then "<". Notepad's "?" stands for any of them: only the arrows of
// the answer and verdict lines are put back from it (below).
struct lost {
  std::string_view stand, real;
};
constexpr lost lostChars[] = {
    {"->", "→"}, {"<-", "←"}, {"<<", "«"}, {">>", "»"}, {"...", "…"}, {"--", "—"},
};

// cp1251 lacks only the arrows; cp866 also the quotes, the dash and the
// ellipsis.
void restore(std::string& s, bool allOfThem) {
  std::string out;
  out.reserve(s.size() + 16);
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    for (const auto& l : lostChars) {
      if (!allOfThem && l.real != "→" && l.real != "←") continue;
      if (std::string_view(s).substr(i).starts_with(l.stand)) {
        out += l.real;
        i += l.stand.size();
        done = true;
        break;
      }
    }
    if (!done) out += s[i++];
  }
  s = std::move(out);
}

// Notepad's "?" for an arrow, where quorvel's lines have one: at the start
// of an answer line and before a verdict's rendering.
void restoreArrows(std::string& head) {
  constexpr std::string_view answerQ = "     ? ответ: ", answer = "     ← ответ: ";
  if (head.starts_with(answerQ)) head.replace(0, answerQ.size(), answer);
  constexpr std::string_view verdict = "ЗАПИСАНО: лампа отвечает на [";
  if (head.starts_with(verdict) && head.ends_with(" ? ")) head.replace(head.size() - 3, 3, " → ");
}

}  // namespace

std::string_view encodingName(encoding e) {
  switch (e) {
    case encoding::utf8: return "";
    case encoding::cp1251: return "cp1251";
    case encoding::cp866: return "cp866";
    case encoding::utf16le: return "UTF-16 LE";
    case encoding::utf16be: return "UTF-16 BE";
  }
  return "";
}

std::string fromCodePage(std::string_view line, encoding e) {
  const auto& table = e == encoding::cp866 ? cp866 : cp1251;
  std::string out;
  out.reserve(line.size() * 2);
  for (char c : line) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) out += c;
    else text::appendUtf8(out, table[b - 0x80]);
  }
  // The rendering that may close the line holds the board's bytes as they
  // were (ASCII): left as it is.
  std::size_t end = out.size();
  if (auto r = logbook::trailingRendering(out)) end = r->first;
  std::string head = out.substr(0, end);
  restore(head, e == encoding::cp866);
  restoreArrows(head);
  return head + out.substr(end);
}

void utf16Decoder::feed(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (odd_ < 0) {
      odd_ = b;
      continue;
    }
    auto u = static_cast<char16_t>(big_ ? (odd_ << 8) | b : (b << 8) | odd_);
    odd_ = -1;
    if (high_) {
      char16_t h = high_;
      high_ = 0;
      if (u >= 0xDC00 && u <= 0xDFFF) {
        text::appendUtf8(out, 0x10000 + ((static_cast<char32_t>(h) - 0xD800) << 10) + (u - 0xDC00));
        continue;
      }
      text::appendUtf8(out, 0xFFFD);
    }
    if (u >= 0xD800 && u <= 0xDBFF) high_ = u;
    else if (u >= 0xDC00 && u <= 0xDFFF) text::appendUtf8(out, 0xFFFD);
    else text::appendUtf8(out, u);
  }
}

}  // namespace logbook
