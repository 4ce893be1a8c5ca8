#include "sweep.h"

#include <algorithm>

#include "catalogue.h"
#include "closing.h"
#include "console.h"
#include "logtexts.h"
#include "platform.h"
#include "render.h"
#include "sent.h"
#include "timing.h"
#include "verdict.h"

namespace quorvel {

using console::discardTypeAhead;
using console::format;
using console::readLine;
namespace platform = console::platform;

namespace {

// The technician needs a moment after the banner to look up at the lamp.
constexpr auto lookUp = timing::Millis(3000);
// The off search lights the lamp first, so there is something to switch off;
// a board takes a moment to act on it.
constexpr auto afterLighting = timing::Millis(1500);
const serial::Bytes lighting = {0x52, 0x45, 0x44, 0x0D, 0x0A};  // RED CR LF

constexpr std::string_view rule = texts::rule;

// Said on the console before the answer is read, when keys pressed during
// the sweep were dropped: the digits still on the screen above the question
// are not the answer.
constexpr std::string_view typedTooEarly =
    "То, что вы набрали во время перебора, не засчитано: наберите номер сейчас и нажмите Enter.\n";

// A board that says nothing is normal; a port whose reads fail (the
// adapter pulled) is not, and is said to be what it is.
void greeting(logger& log, serial::Port& port, std::int64_t listen) {
  log.Printf("");
  log.Printf(texts::listening, listen);
  auto hello = receive(port, timing::seconds(listen));
  if (!hello.bytes.empty()) {
    log.Printf(texts::greeted, renderedWindow(hello));
    log.Printf(texts::greetedNote);
  }
  if (hello.err) log.Printf(texts::portStopped, *hello.err);
  else if (hello.bytes.empty()) log.Printf(texts::silent);
}

void banner(logger& log) {
  log.Printf("");
  log.Printf("%s", rule);
  log.Printf(texts::banner[0]);
  log.Printf(texts::banner[1]);
  log.Printf(texts::banner[2]);
  log.Printf("%s", rule);
  log.Printf("");
}

// Sends every row under its number and shows whatever comes back in the
// answer window after it. Nothing is discarded between windows, so a late
// answer shows up under a later row. Notes, row by row, whether it went
// out, and whether the board answered in words.
void sendAll(logger& log, serial::Port& port, const std::vector<candidate>& list, std::int64_t pause,
             sweepSeen& seen) {
  auto& wentOut = seen.wentOut;
  for (const auto& c : list) {
    // The finished line goes out as a value, so a '%' in a label stays as is.
    log.Printf("%s", format(texts::row, wentOut.size() + 1, c.dialect, c.label, quote(c.send)));
    if (auto failed = writeFailure(port.Write(c.send), c.send.size())) {
      log.Printf(texts::rowNotSent, *failed);
      wentOut.push_back(false);
      continue;
    }
    wentOut.push_back(true);
    if (auto answer = receive(port, timing::millis(pause)); !answer.bytes.empty()) {
      log.Printf(texts::rowAnswer, renderedWindow(answer));
      if (readableAnswer(answer.bytes)) seen.boardAnswered = true;
    }
  }
}

// The closing question and what the answer records. Keys pressed while the
// rows were going are no answer to it: they are dropped, and when there were
// any the technician is told to type the number now, on the console only.
void askAndRecord(logger& log, const std::vector<candidate>& list, const sweepSeen& seen,
                  const sweepSettings& s) {
  log.Printf("");
  log.Printf(texts::question);
  log.Printf(texts::questionHint);
  if (discardTypeAhead()) platform::writeOut(typedTooEarly);
  // The answer itself is not logged, only the verdict drawn from it.
  std::string answer = readLine();
  for (const auto& line : verdictLines(decideVerdict(answer, seen.wentOut), list, s.off, s.portName, seen))
    log.Printf("%s", line);
}

}  // namespace

bool sweep(logger& log, serial::Port& port, const sweepSettings& s) {
  greeting(log, port, s.listen);
  banner(log);
  timing::sleep(lookUp);

  auto list = s.off ? offCatalogue() : catalogue();
  if (s.off) {
    log.Printf(texts::lightingFirst);
    // A lighting command that did not go out is said, and the rows go out
    // all the same; the board's reply, if any, comes out in the first
    // answer window.
    if (auto failed = writeFailure(port.Write(lighting), lighting.size()))
      log.Printf(texts::lightingNotSent, *failed);
    timing::sleep(afterLighting);
  }
  sweepSeen seen{.speed = s.speed};
  sendAll(log, port, list, s.pause, seen);
  const bool anySent = std::find(seen.wentOut.begin(), seen.wentOut.end(), true) != seen.wentOut.end();

  if (anySent) {
    askAndRecord(log, list, seen, s);
  } else {
    // The lamp can't have changed on any number: asking would only invite
    // a verdict nobody saw.
    log.Printf("");
    log.Printf(texts::nothingSent1, s.portName);
    log.Printf(texts::nothingSent2);
  }

  doneLines(log);
  return anySent;
}

}  // namespace quorvel
