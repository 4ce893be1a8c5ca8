#include "sweep.h"

#include "catalogue.h"
#include "closing.h"
#include "logtexts.h"
#include "render.h"
#include "sent.h"
#include "timing.h"
#include "verdict.h"

namespace quorvel {

namespace {

// The technician needs a moment after the banner to look up at the lamp.
constexpr auto lookUp = timing::Millis(3000);
// The off search lights the lamp first, so there is something to switch off;
// a board takes a moment to act on it.
constexpr auto afterLighting = timing::Millis(1500);
const serial::Bytes lighting = {0x52, 0x45, 0x44, 0x0D, 0x0A};  // RED CR LF

constexpr std::string_view rule = texts::rule;

void greeting(logger& log, serial::Port& port, std::int64_t listen) {
  log.Printf("");
  log.Printf(texts::listening, listen);
  auto hello = port.Read(timing::seconds(listen));
  if (hello.empty()) {
    log.Printf(texts::silent);
    return;
  }
  log.Printf(texts::greeted, quote(hello));
  log.Printf(texts::greetedNote);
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
// answer shows up under a later row.
void sendAll(logger& log, serial::Port& port, const std::vector<candidate>& list, std::int64_t pause) {
  int n = 0;
  for (const auto& c : list) {
    ++n;
    // The finished line goes out as a value, so a '%' in a label stays as is.
    log.Printf("%s", format(texts::row, n, c.dialect, c.label, quote(c.send)));
    if (auto failed = writeFailure(port.Write(c.send), c.send.size())) {
      log.Printf(texts::rowNotSent, *failed);
      continue;
    }
    if (auto answer = port.Read(timing::millis(pause)); !answer.empty())
      log.Printf(texts::rowAnswer, quote(answer));
  }
}

}  // namespace

void sweep(logger& log, serial::Port& port, const sweepSettings& s) {
  greeting(log, port, s.listen);
  banner(log);
  timing::sleep(lookUp);

  auto list = s.off ? offCatalogue() : catalogue();
  if (s.off) {
    log.Printf(texts::lightingFirst);
    // Whether this went through is not examined; the board's reply, if any,
    // comes out in the first answer window.
    port.Write(lighting);
    timing::sleep(afterLighting);
  }
  sendAll(log, port, list, s.pause);

  log.Printf("");
  log.Printf(texts::question);
  log.Printf(texts::questionHint);
  // Keys pressed while the rows were going are no answer to this question.
  discardTypeAhead();
  // The answer itself is not logged, only the verdict drawn from it.
  std::string answer = readLine();
  for (const auto& line : verdictLines(decideVerdict(answer, list.size()), list, s.off, s.portName))
    log.Printf("%s", line);

  doneLines(log);
}

}  // namespace quorvel
