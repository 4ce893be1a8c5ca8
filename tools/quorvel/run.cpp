// The entry: options, the run log, the port list, the open port, one mode,
// and the same closing on every way out (Enter pause, port, log).
#include <span>

#include "closing.h"
#include "console.h"
#include "discovery.h"
#include "logtexts.h"
#include "options.h"
#include "platform.h"
#include "quorvel.h"
#include "render.h"
#include "repl.h"
#include "run_log.h"
#include "sent.h"
#include "serial.h"
#include "sweep.h"
#include "timing.h"

namespace quorvel {

using console::wait;
namespace platform = console::platform;

namespace {

constexpr auto sendListen = timing::Millis(2000);

// The exit status of a run past the options: it did what it was started
// for (a log that could not be written is said on the console and changes
// nothing here), or it could not (no port opened, nothing to try, nothing
// went out). A parsing failure is 2.
constexpr int exitDone = 0;
constexpr int exitNotDone = 1;
constexpr int exitBadOptions = 2;

// -send: the typed text, escapes resolved, no line end added; then two
// seconds of listening whether or not the write went through. A port that
// stopped answering inside them is said instead of an empty answer (what
// came before it still shown). False when the command did not go out whole
// or the port stopped.
bool sendOnce(logger& log, serial::Port& port, const std::string& text) {
  auto bytes = unescape(text);
  log.Printf(texts::sending, quote(bytes));
  auto failed = writeFailure(port.Write(bytes), bytes.size());
  if (failed) log.Printf(texts::notSent, *failed);
  auto answer = receive(port, sendListen);
  if (!answer.err || !answer.bytes.empty()) log.Printf(texts::answer, renderedWindow(answer));
  if (answer.err) log.Printf(texts::portStopped, *answer.err);
  return !failed && !answer.err;
}

// The end of every run: a word on the console if the log is not this run's
// whole record, then the Enter pause.
void endOfRun(logger& log) {
  log.warnIfIncomplete();
  wait();
}

// Everything between the log's creation and its close. Every way out passes
// the Enter pause while the port (if any) is still open; the port closes
// after it. Gives the exit status.
int runStages(logger& log, const options& o) {
  auto name = portListStage(log, o.list, o.port);
  if (!name) {
    endOfRun(log);
    return o.list ? exitDone : exitNotDone;
  }

  auto port = serial::Open(*name, o.baud);
  if (!port) {
    log.Printf(texts::openFailed, *name, port.error());
    log.Printf("%s", openAdvice(serial::Advice(port.error())));
    endOfRun(log);
    return exitNotDone;
  }
  log.Printf(texts::opened, *name, o.baud);

  bool went = true;
  if (!o.send.empty()) {
    went = sendOnce(log, *port, o.send);
  } else if (o.repl) {
    repl(log, *port);
    doneLines(log);
  } else {
    went = sweep(log, *port,
                 {.portName = *name, .listen = o.listen, .pause = o.pause, .off = o.off, .speed = o.baud});
  }
  endOfRun(log);
  port->Close();
  return went ? exitDone : exitNotDone;
}

}  // namespace

int run(const std::vector<std::string>& args) {
  std::string_view prog = args.empty() ? "quorvel" : std::string_view(args[0]);
  std::span<const std::string> rest(args);
  if (!rest.empty()) rest = rest.subspan(1);

  auto p = parseOptions(prog, rest);
  if (p.what != parsed::run) {
    platform::writeErr(p.message);
    if (p.what == parsed::help) return exitDone;
    // In a window of its own the message would vanish with the window.
    if (console::ownWindow()) wait();
    return exitBadOptions;
  }

  // A log that holds an answer (a verdict, "nothing changed", the board's
  // greeting) is kept before it is emptied: it may be the one support waits
  // for, and the next run (a -list, a second try) would lose it.
  logger log = newLog("quorvel.log", texts::keepMarks, texts::logCut);
  int status = runStages(log, p.opts);
  log.Close();
  return status;
}

}  // namespace quorvel
