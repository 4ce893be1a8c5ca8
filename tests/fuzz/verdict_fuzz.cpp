// The closing verdict on any answer and any list length. Beyond not crashing:
// - an answer that is white space only (as Unicode defines it) means
//   nothing when its line was ended and no answer when the input ended
//   first; a signed decimal integer within 1..count names that row; every
//   other answer is recorded in own words, trimmed, exactly as typed, and
//   logged as valid UTF-8 without a raw control character;
// - a number within range, written with a sign, leading zeros and white
//   space around it, names that row;
// - the lines drawn from a verdict over the real catalogues name the row's
//   bytes, carry own words unchanged, or advise with the port's name.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "catalogue.h"
#include "fuzz.h"
#include "render.h"
#include "text.h"
#include "verdict.h"

namespace {

using quorvel::decideVerdict;
using quorvel::verdict;

bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The answer without white space at its ends, found independently of the
// program's own trimming: whole characters from the front, then from the back.
std::string_view trimmed(std::string_view s) {
  while (!s.empty()) {
    auto step = text::utf8At(s, 0);
    if (!step.valid || !isSpace(step.cp)) break;
    s.remove_prefix(step.length);
  }
  while (!s.empty()) {
    bool cut = false;
    for (std::size_t len = 1; len <= 3 && len <= s.size() && !cut; ++len) {
      auto step = text::utf8At(s, s.size() - len);
      if (step.valid && step.length == len && isSpace(step.cp)) s.remove_suffix(len), cut = true;
    }
    if (!cut) break;
  }
  return s;
}

// The row a trimmed answer names, if any: [+-]?[0-9]+ read by strtoll.
std::optional<long long> decimal(std::string_view t) {
  std::string_view digits = t;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::string s(t);
  errno = 0;
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return v;
}

const char* const spaces[] = {" ", "\t", "\r\n", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\x83", "\v"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::reader in(data, size);
  std::uint8_t mode = in.byte();
  // Mostly the real list lengths, sometimes any length at all.
  std::size_t count = mode % 4 == 0 ? 38 : mode % 4 == 1 ? 55 : mode % 4 == 2 ? in.u16() : in.u64();
  std::string answer = in.rest();

  verdict v = decideVerdict(answer, count);
  std::string_view t = trimmed(answer);
  auto n = decimal(t);
  if (t.empty()) {
    FUZZ_CHECK(v.what == (answer.ends_with('\n') ? verdict::nothing : verdict::noAnswer));
  } else if (n && *n >= 1 && static_cast<unsigned long long>(*n) <= count) {
    FUZZ_CHECK(v.what == verdict::row);
    FUZZ_CHECK(v.number == static_cast<std::size_t>(*n));
  } else {
    FUZZ_CHECK(v.what == verdict::ownWords);
    FUZZ_CHECK(v.words == t);
  }

  // A number within range, dressed up, names its row.
  if (count > 0) {
    // Rows past the signed 64-bit range can't be named by a number.
    std::size_t named = std::min<std::size_t>(count, std::numeric_limits<std::int64_t>::max());
    std::size_t row = 1 + std::hash<std::string>{}(answer) % named;
    std::string typed = spaces[mode % std::size(spaces)];
    if (mode & 0x10) typed += '+';
    typed += std::string((mode >> 5) & 3, '0') + std::to_string(row);
    typed += spaces[(mode >> 3) % std::size(spaces)];
    verdict r = decideVerdict(typed, count);
    FUZZ_CHECK(r.what == verdict::row && r.number == row);
  }

  // The lines over the real lists.
  if (count == 38 || count == 55) {
    bool off = count == 55;
    auto list = off ? quorvel::offCatalogue() : quorvel::catalogue();
    FUZZ_CHECK(list.size() == count);
    const std::string port = "COM" + std::to_string(mode);
    auto lines = quorvel::verdictLines(v, list, off, port);
    switch (v.what) {
      case verdict::row: {
        const auto& c = list[v.number - 1];
        FUZZ_CHECK(lines.size() == 3 && lines[0].empty());
        FUZZ_CHECK(lines[1].find("[" + c.dialect + "] " + c.label) != std::string::npos);
        FUZZ_CHECK(lines[1].ends_with(quorvel::quote(c.send)));
        break;
      }
      case verdict::ownWords: {
        FUZZ_CHECK(lines.size() == 1 && lines[0].starts_with("ЗАПИСАНО (своими словами): "));
        FUZZ_CHECK(text::validUtf8(lines[0]));
        for (unsigned char c : lines[0]) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
        // Text that needs no care is logged exactly as typed.
        bool plain = text::validUtf8(v.words) && std::all_of(v.words.begin(), v.words.end(), [](char c) {
                       return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F &&
                              static_cast<unsigned char>(c) != 0xC2;
                     });
        if (plain) FUZZ_CHECK(lines[0] == "ЗАПИСАНО (своими словами): " + v.words);
        break;
      }
      case verdict::noAnswer:
        FUZZ_CHECK(lines.size() == 1 &&
                   lines[0] == "Ответа нет: ввод закончился, на вопрос никто не ответил.");
        break;
      case verdict::notSent: FUZZ_CHECK(false); break;
      case verdict::nothing:
        FUZZ_CHECK(lines.size() == (off ? 4u : 3u) && lines[0] == "Ничего не поменялось.");
        FUZZ_CHECK(lines[off ? 3 : 1].find("-port " + port + " ") != std::string::npos);
        break;
    }
  }
  return 0;
}
