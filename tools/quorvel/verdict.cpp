#include "verdict.h"

#include <cstdint>

#include "discovery.h"
#include "format.h"
#include "logtexts.h"
#include "render.h"
#include "text.h"

namespace quorvel {

verdict decideVerdict(std::string_view answer, std::size_t count) {
  const bool ended = answer.ends_with('\n');
  answer = text::trimSpace(answer);
  if (answer.empty()) return {.what = ended ? verdict::nothing : verdict::noAnswer, .number = 0, .words = {}};
  if (auto n = text::parseSignedDecimal(answer); n && *n >= 1 && static_cast<std::uint64_t>(*n) <= count)
    return {.what = verdict::row, .number = static_cast<std::size_t>(*n), .words = {}};
  return {.what = verdict::ownWords, .words = std::string(answer)};
}

verdict decideVerdict(std::string_view answer, const std::vector<bool>& wentOut) {
  verdict v = decideVerdict(answer, wentOut.size());
  if (v.what == verdict::row && !wentOut[v.number - 1]) v.what = verdict::notSent;
  return v;
}

std::vector<std::string> verdictLines(const verdict& v, const std::vector<candidate>& list, bool off,
                                      std::string_view portName) {
  switch (v.what) {
    case verdict::row: {
      const candidate& c = list.at(v.number - 1);
      return {"", format(texts::recorded, c.dialect, c.label, quote(c.send)),
              std::string(texts::recordedNote)};
    }
    case verdict::ownWords: return {format(texts::ownWords, text::visibleText(v.words))};
    case verdict::noAnswer: return {std::string(texts::noAnswer)};
    case verdict::notSent: return {format(texts::rowWasNotSent, v.number)};
    case verdict::nothing: break;
  }
  if (off)
    return {std::string(texts::nothingChanged), std::string(texts::offNothing1),
            std::string(texts::offNothing2), format(systemWords().byHand, portName)};
  return {std::string(texts::nothingChanged), format(texts::speedNothing1, portName, texts::speedTried[0]),
          format(texts::speedNothing2, "-baud 19200, -baud 57600, -baud 38400")};
}

}  // namespace quorvel
