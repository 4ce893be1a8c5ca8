#include "verdict.h"

#include <cstdint>

#include "format.h"
#include "render.h"
#include "text.h"

namespace quorvel {

verdict decideVerdict(std::string_view answer, std::size_t count) {
  answer = text::trimSpace(answer);
  if (answer.empty()) return {};
  if (auto n = text::parseSignedDecimal(answer); n && *n >= 1 && static_cast<std::uint64_t>(*n) <= count)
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
