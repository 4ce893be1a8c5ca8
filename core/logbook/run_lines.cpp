// The run's lines part by part: the port list, the open, the one-shot send,
// manual mode and the sweep up to its closing question.
#include <utility>

#include "logline.h"
#include "logtexts.h"
#include "run_state.h"

namespace logbook {

namespace t = quorvel::texts;
using logbook::fields;
using logbook::pat;
using logbook::rendering;

namespace {

// A run's log never keeps more numbered rows than its catalogue has; this
// bounds what a strange file can make the reader hold for the verdict's number.
constexpr std::size_t rowsKept = 1000;
// The port list of a run is at most 64 ports (or 32 probed).
constexpr std::size_t portsKept = 256;

void beginMode(readerState& s, phase ph, stage st) {
  s.at = ph;
  s.r.reached = st;
}

// A command (or row) was counted as sent when its own line came; the line
// after it says it was not. The first error is the one kept.
void notSent(record& r, std::string_view error) {
  if (r.sent > 0) --r.sent;
  ++r.notSent;
  if (r.notSentError.empty()) r.notSentError = error;
}

}  // namespace

void listLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const auto& p = pat();
  switch (s.at) {
    case phase::start:
      if (fields(p.listFailed, text) || fields(p.listFailedSysfs, text)) s.at = phase::listing;
      else if (text == t::registryEmpty || text == t::sysfsEmpty) s.at = phase::listing;
      else if (text == t::portsFound) s.at = phase::ports;
      else if (text == t::noPorts[0]) s.at = phase::noPorts, s.noPortsSeen = 1;
      else s.at = phase::notALog;
      return;

    case phase::listing:
      if (text == t::registryEmpty || text == t::sysfsEmpty) return;
      if (text == t::portsFound) s.at = phase::ports;
      else if (text == t::noPorts[0]) s.at = phase::noPorts, s.noPortsSeen = 1;
      return;

    case phase::noPorts:
      // The second line tells whose words these are.
      if (s.noPortsSeen == 1 && text == t::linuxWords.noPorts[1]) s.words = &t::linuxWords;
      if (text == s.words->noPorts[s.noPortsSeen] && ++s.noPortsSeen == s.words->noPorts.size())
        s.at = phase::afterList;
      return;

    case phase::ports:
      if (auto port = logbook::portLine(text)) {
        if (s.list.size() < portsKept) s.list.push_back({std::string(port->name), std::string(port->detail)});
        return;
      }
      if (s.list.empty()) return;  // a heading with no port under it: nothing else can follow
      s.at = phase::afterList;
      [[fallthrough]];

    case phase::afterList:
      if (text.empty()) {
        s.blankAfterList = true;
      } else if (text == t::nothingToTry || text == t::nothingToTryLinux) {
        endAs(s, ending::noPort);
      } else if (auto f = fields(p.taking, text) ? fields(p.taking, text) : fields(p.takingLinux, text)) {
        r.port = (*f)[0];
        r.chosen = true;
        for (const auto& l : s.list)
          if (l.name == r.port) r.portDetail = l.detail;
        r.reached = stage::open;
      } else if (auto f = fields(p.openFailed, text)) {
        r.port = (*f)[0];
        r.openError = (*f)[1];
        beginMode(s, phase::openFailed, stage::open);
      } else if (auto f = fields(p.opened, text)) {
        r.port = (*f)[0];
        r.baud = logbook::integer((*f)[1]);
        beginMode(s, phase::opened, stage::open);
      }
      return;
    default: return;
  }
}

void openedLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const auto& p = pat();
  if (auto f = fields(p.sending, text)) {
    if (auto b = rendering((*f)[0])) r.sentBytes = std::move(*b);
    r.sent = 1;
    s.lastRow = 1;
    beginMode(s, phase::send, stage::send);
  } else if (text == t::replHelp[0]) {
    beginMode(s, phase::manual, stage::manual);
  } else if (fields(p.listening, text)) {
    beginMode(s, phase::sweep, stage::sweep);
  }
}

void sendLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const auto& p = pat();
  if (auto f = fields(p.notSent, text)) {
    r.sent = 0;
    r.notSent = 1;
    r.notSentError = (*f)[0];
  } else if (auto f = fields(p.answer, text)) {
    auto w = logbook::windowRendering((*f)[0]);
    if (!w) return;  // cut inside the rendering
    if (!w->bytes.empty() || w->more) r.answers.push_back({1, std::move(w->bytes), w->more});
    endAs(s, ending::send);
  } else if (auto f = fields(p.portStopped, text)) {
    // The port died inside the answer window: said instead of the answer.
    r.portStopped = (*f)[0];
    endAs(s, ending::send);
  }
}

// Each command, its answer, a failed send.
void manualLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const auto& p = pat();
  if (auto f = fields(p.replSent, text); f && rendering((*f)[0])) {
    ++r.sent;
    s.lastRow = r.sent + r.notSent;
  } else if (auto f = fields(p.replAnswer, text)) {
    if (auto w = logbook::windowRendering((*f)[0]))
      r.answers.push_back({s.lastRow, std::move(w->bytes), w->more});
  } else if (auto f = fields(p.notSent, text)) {
    notSent(r, (*f)[0]);
  } else if (fields(p.replCut, text)) {
    ++r.inputCut;
  } else if (auto f = fields(p.portStopped, text)) {
    if (r.portStopped.empty()) r.portStopped = (*f)[0];
  } else if (logbook::isDone(text)) {
    endAs(s, ending::manual);
  }
}

// Greeting, numbered rows, answers; after the closing question, the verdict.
void sweepLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const auto& p = pat();
  if (s.asked) return verdictLine(s, text);
  if (auto f = fields(p.greeted, text)) {
    if (auto w = logbook::windowRendering((*f)[0]))
      r.greeting = std::move(w->bytes), r.greetingMore = w->more;
  } else if (auto f = fields(p.portStopped, text)) {
    r.portStopped = (*f)[0];
  } else if (fields(p.nothingSent1, text)) {
    // Nothing went out, so nothing is asked: what follows is read as
    // what follows the question.
    r.noVerdict = unrecorded::nothingSent;
    s.asked = true;
  } else if (text == t::lightingFirst) {
    r.reached = stage::offSweep;
  } else if (auto f = r.reached == stage::offSweep ? fields(p.lightingNotSent, text) : std::nullopt) {
    r.lightingNotSent = (*f)[0];
  } else if (auto f = fields(p.rowAnswer, text)) {
    if (auto w = logbook::windowRendering((*f)[0]))
      r.answers.push_back({s.lastRow, std::move(w->bytes), w->more});
  } else if (auto f = fields(p.rowNotSent, text)) {
    notSent(r, (*f)[0]);
  } else if (text == t::question) {
    s.asked = true;
  } else if (auto row = logbook::rowLine(text)) {
    ++r.sent;
    s.lastRow = static_cast<std::size_t>(row->number > 0 ? row->number : 0);
    if (s.rows.size() < rowsKept && static_cast<std::size_t>(row->number) == s.rows.size() + 1)
      s.rows.push_back({std::string(row->dialect), std::string(row->label), std::move(row->bytes)});
  }
}

}  // namespace logbook
