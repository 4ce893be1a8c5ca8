#include "verdict.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "format.h"
#include "render.h"
#include "logtexts.h"

namespace quorvel {

namespace {

// A signed decimal integer: an optional sign, then ASCII digits only, within
// the signed 64-bit range; nothing else around it.
std::optional<std::int64_t> parseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  // Parse the magnitude unsigned so that the most negative value fits too.
  std::uint64_t mag = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), mag);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr std::uint64_t maxPositive = INT64_MAX;
  if (!negative) {
    if (mag > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(mag);
  }
  if (mag > maxPositive + 1) return std::nullopt;
  return mag == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(mag);
}

}  // namespace

verdict decideVerdict(std::string_view answer, std::size_t count) {
  answer = trimSpace(answer);
  if (answer.empty()) return {};
  if (auto n = parseInteger(answer); n && *n >= 1 && static_cast<std::uint64_t>(*n) <= count)
    return {.what = verdict::row, .number = static_cast<std::size_t>(*n), .words = {}};
  return {.what = verdict::ownWords, .words = std::string(answer)};
}

std::vector<std::string> verdictLines(const verdict& v, const std::vector<candidate>& list, bool off,
                                      std::string_view portName) {
  switch (v.what) {
    case verdict::row: {
      const candidate& c = list.at(v.number - 1);
      return {"", format(texts::recorded, c.dialect, c.label, quote(c.send)),
              std::string(texts::recordedNote)};
    }
    case verdict::ownWords:
      return {format(texts::ownWords, v.words)};
    case verdict::nothing:
      break;
  }
  if (off)
    return {std::string(texts::nothingChanged), std::string(texts::offNothing1),
            std::string(texts::offNothing2), format(texts::offNothing3, portName)};
  return {std::string(texts::nothingChanged), format(texts::speedNothing1, portName),
          std::string(texts::speedNothing2)};
}

}  // namespace quorvel
