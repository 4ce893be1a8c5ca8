/*
 * Turns the technician's typed answer into a verdict, then the verdict into log lines.
 * decideVerdict by count trims and classifies the text. The overload over wentOut then turns a row
 * whose write failed into notSent, so its flags must be filled by the sweep before it is called.
 * verdictLines picks advice from the verdict, the swept list and what the sweep saw.
 * readableAnswer is what marks boardAnswered while rows go out.
 */
#include "verdict.h"

#include <cstdint>

#include "discovery.h"
#include "format.h"
#include "logtexts.h"
#include "render.h"
#include "text.h"

namespace quorvel {

using console::format;

verdict decideVerdict(std::string_view answer, std::size_t count) {
  // Checked before trimming, which drops the newline: "\n" gives nothing, while "" (the input
  // ended) gives noAnswer.
  const bool ended = answer.ends_with('\n');
  answer = text::trimSpace(answer);
  if (answer.empty()) return {.what = ended ? verdict::nothing : verdict::noAnswer, .number = 0, .words = {}};
  // The unsigned cast is reached only once *n >= 1, so a negative value can't wrap. With count 12,
  // "07" gives row 7 and "13" gives ownWords.
  if (auto n = text::parseSignedDecimal(answer); n && *n >= 1 && static_cast<std::uint64_t>(*n) <= count)
    return {.what = verdict::row, .number = static_cast<std::size_t>(*n), .words = {}};
  return {.what = verdict::ownWords, .words = std::string(answer)};
}

verdict decideVerdict(std::string_view answer, const std::vector<bool>& wentOut) {
  verdict v = decideVerdict(answer, wentOut.size());
  // A row verdict has 1 <= number <= wentOut.size(), so number - 1 indexes a flag that is there.
  if (v.what == verdict::row && !wentOut[v.number - 1]) v.what = verdict::notSent;
  return v;
}

bool readableAnswer(std::span<const std::uint8_t> bytes) {
  std::size_t plain = 0, visible = 0;
  for (std::uint8_t b : bytes) {
    if (b > 0x20 && b < 0x7F) ++visible;
    // A space is plain but not visible, so two spaces alone are not readable.
    if ((b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || b == '\t') ++plain;
  }
  // With 10 bytes, 7 plain gives 28 < 30, which is noise; 8 plain gives 32 >= 30, which is
  // readable.
  return bytes.size() >= 2 && visible >= 2 && plain * 4 >= bytes.size() * 3;
}

namespace {

// The speed advice: at the default speed the first of the list, else the
// default; then the others of the list, less the one the run used.
std::vector<std::string> otherSpeeds(std::string_view portName, std::int64_t speed) {
  // At the default speed, first is 115200 and rest lists 19200, 57600, 38400. At 57600, first is
  // the default and rest skips 57600 as well.
  const std::int64_t first = speed == defaultBaud ? speedsToTry[0] : defaultBaud;
  std::string rest;
  for (std::int64_t s : speedsToTry) {
    if (s == first || s == speed) continue;
    if (!rest.empty()) rest += ", ";
    rest += format(texts::speedNext, s);
  }
  return {format(texts::speedNothing1, portName, first), format(texts::speedNothing2, rest)};
}

}  // namespace

std::vector<std::string> verdictLines(const verdict& v, const std::vector<candidate>& list, bool off,
                                      std::string_view portName, const sweepSeen& seen) {
  switch (v.what) {
    case verdict::row: {
      // at() throws if the verdict was decided over a count longer than the list.
      const candidate& c = list.at(v.number - 1);
      return {"", format(texts::recorded, c.dialect, c.label, quote(c.send)),
              std::string(texts::recordedNote)};
    }
    case verdict::ownWords: return {format(texts::ownWords, text::visibleText(v.words))};
    case verdict::noAnswer: return {std::string(texts::noAnswer)};
    case verdict::notSent: return {format(texts::rowWasNotSent, v.number)};
    case verdict::nothing: break;
  }
  // Rows the lamp never saw: "nothing changed" says nothing of them.
  std::size_t notSent = 0, first = 0;
  for (std::size_t i = 0; i < seen.wentOut.size(); ++i) {
    if (seen.wentOut[i]) continue;
    // first is the 1-based number of the first unsent row: flags {true, false, false} give notSent
    // 2, first 2.
    if (notSent++ == 0) first = i + 1;
  }
  if (notSent > 0)
    return {format(texts::notCounted, notSent, seen.wentOut.size(), first), std::string(texts::nothingSent2)};
  if (off)
    return {std::string(texts::nothingChanged), std::string(texts::offNothing1),
            std::string(texts::offNothing2), format(systemWords().byHand, portName)};
  if (seen.boardAnswered) {
    std::string where(portName);
    // The speed is named only when it is not the default.
    if (seen.speed != defaultBaud) where += format(texts::withSpeed, seen.speed);
    return {std::string(texts::nothingChanged), std::string(texts::boardAnswered),
            format(systemWords().byHand, where)};
  }
  auto lines = otherSpeeds(portName, seen.speed);
  // "Nothing changed" leads, then the two speed lines.
  lines.insert(lines.begin(), std::string(texts::nothingChanged));
  return lines;
}

}  // namespace quorvel
