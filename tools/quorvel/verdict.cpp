#include "verdict.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "format.h"
#include "render.h"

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
      return {"", format("ЗАПИСАНО: лампа отвечает на [%s] %s → %s", c.dialect, c.label, quote(c.send)),
              "Этого достаточно, чтобы касса научилась ей управлять."};
    }
    case verdict::ownWords:
      return {format("ЗАПИСАНО (своими словами): %s", v.words)};
    case verdict::nothing:
      break;
  }
  if (off)
    return {"Ничего не поменялось.", "Тогда у этой прошивки, похоже, нет выключения — она гаснет только",
            "от сброса платы. Это тоже рабочий ответ: касса умеет дёрнуть DTR.",
            format("Попробуйте ещё вручную: quorvel.exe -port %s -repl", portName)};
  return {"Ничего не поменялось.", format("Тогда попробуйте другую скорость: quorvel -port %s -baud 115200", portName),
          "и, если снова ничего, -baud 19200, -baud 57600, -baud 38400."};
}

}  // namespace quorvel
