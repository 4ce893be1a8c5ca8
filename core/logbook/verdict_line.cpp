// The verdict's recovery: after the sweep's closing question come the
// verdict (a row, the technician's own words, or nothing) or why none was
// recorded, its advice and the run's last line. A row's number is found again among the rows the
// log listed, by dialect, label and bytes together.
#include <utility>

#include "logline.h"
#include "logtexts.h"
#include "run_state.h"

namespace logbook {

namespace t = quorvel::texts;

void verdictLine(readerState& s, std::string_view text) {
  record& r = s.r;
  if (auto rec = logbook::recordedLine(text)) {
    verdictFound v;
    v.what = verdictFound::row;
    v.off = r.reached == stage::offSweep;
    v.dialect = rec->dialect;
    v.label = rec->label;
    v.bytes = std::move(rec->bytes);
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      if (s.rows[i].dialect == v.dialect && s.rows[i].label == v.label && s.rows[i].bytes == v.bytes) {
        v.number = i + 1;
        break;
      }
    r.verdict = std::move(v);
  } else if (auto f = logbook::fields(logbook::pat().ownWords, text)) {
    r.verdict.emplace();
    r.verdict->what = verdictFound::ownWords;
    r.verdict->off = r.reached == stage::offSweep;
    r.verdict->words = (*f)[0];
  } else if (text == t::nothingChanged) {
    r.verdict.emplace();
    r.verdict->what = verdictFound::nothing;
    r.verdict->off = r.reached == stage::offSweep;
  } else if (auto f = logbook::fields(logbook::pat().notCounted, text)) {
    // The program itself did not count an empty answer: some rows never
    // went out. The first of them is the third value.
    r.noVerdict = unrecorded::notCounted;
    if (auto n = logbook::integer((*f)[2]); n && *n > 0) r.noVerdictRow = static_cast<std::size_t>(*n);
  } else if (text == t::noAnswer) {
    r.noVerdict = unrecorded::noAnswer;
  } else if (auto f = logbook::fields(logbook::pat().rowWasNotSent, text)) {
    r.noVerdict = unrecorded::rowNotSent;
    if (auto n = logbook::integer((*f)[0]); n && *n > 0) r.noVerdictRow = static_cast<std::size_t>(*n);
  } else if (logbook::isDone(text)) {
    endAs(s, r.reached == stage::offSweep ? ending::offSweep : ending::sweep);
  }
}

}  // namespace logbook
