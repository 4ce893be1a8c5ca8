// What the reader knows about a run between two lines of its log: the
// record so far, the part of the log it is in, the port list and the
// numbered rows it may need again. One function per part reads the next line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "logtexts.h"
#include "record.h"

namespace logbook {

// The part of a log the reader is in.
enum class phase {
  start,       // nothing read yet
  listing,     // the registry's error or the probe note: the list follows
  ports,       // under "Найденные порты:"
  noPorts,     // inside the four lines that say there is no port
  afterList,   // the list is complete; a choice, an open or the end follows
  openFailed,  // the advice line follows
  opened,      // the port is open; a mode follows
  send,
  manual,
  sweep,
  finished,  // the run's last line has been read
  notALog,
};

struct knownRow {
  std::string dialect, label;
  Bytes bytes;
};

struct readerState {
  record r;
  phase at = phase::start;
  std::size_t noPortsSeen = 0;
  // Which system's words the no-ports advice was written in: the Windows
  // build's or the Linux build's (they share the first line).
  const quorvel::texts::systemWords* words = &quorvel::texts::windowsWords;
  bool blankAfterList = false;
  struct listed {
    std::string name, detail;
  };
  std::vector<listed> list;
  std::vector<knownRow> rows;
  std::size_t lastRow = 0;  // the row (or command) that answers belong to
  bool asked = false;       // the sweep's closing question has been read
};

inline void endAs(readerState& s, ending e) {
  s.r.end = e;
  s.at = phase::finished;
}

// The next line, by the part of the log it comes in.
void listLine(readerState& s, std::string_view text);     // the port list, up to the open
void openedLine(readerState& s, std::string_view text);   // the port is open: which mode
void sendLine(readerState& s, std::string_view text);     // the one-shot send
void manualLine(readerState& s, std::string_view text);   // manual mode
void sweepLine(readerState& s, std::string_view text);    // the sweep, then its verdict
void verdictLine(readerState& s, std::string_view text);  // after the sweep's closing question

}  // namespace logbook
