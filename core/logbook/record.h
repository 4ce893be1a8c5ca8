// What quorvel-report learns from one log file: how the run ended, the port,
// the greeting, the verdict and what the rows drew. One record per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logbook {

using Bytes = std::vector<std::uint8_t>;

// How a run ended, as its log shows it; the last three are files that are no
// run's log at all.
enum class ending {
  sweep,       // the sweep ran to its last line
  offSweep,    // the search for the switch-off command ran to its last line
  send,        // one command sent (-send), its answer shown
  manual,      // manual mode ended normally
  listOnly,    // the port list and nothing after it (-list)
  openFailed,  // the port did not open: error and advice
  noPort,      // no port anywhere and none given
  cutOff,      // the log stops before its run's last line
  incomplete,  // the log says its writing failed from a point on: whole up to there
  notALog,     // a file, but not a quorvel log
  unreadable,  // not text (UTF-16, binary, not UTF-8 from its first line), or could not be read
  empty,       // a file with nothing in it
};
inline constexpr std::size_t endingCount = 12;

// What the run was doing when it stopped; tells what a cut-off log is.
enum class stage { ports, open, send, manual, sweep, offSweep };

struct verdictFound {
  enum kind { row, ownWords, nothing };
  kind what = nothing;
  bool off = false;        // given at the end of a search for the switch-off command
  std::size_t number = 0;  // row: its number in the log's list (0 if the log does not show it)
  std::string dialect;     // row
  std::string label;       // row
  Bytes bytes;             // row: the command that changed the light
  std::string words;       // ownWords: the technician's answer as recorded
};

// Why a sweep that ran to its end records no verdict, as its log says.
enum class unrecorded {
  no,           // a verdict was recorded, or the log is no whole sweep
  noAnswer,     // input ended at the closing question: nobody answered it
  rowNotSent,   // the number given names a row that never went out
  nothingSent,  // no row went out, so nothing was asked
  notCounted,   // "nothing changed" although some rows never went out: the lamp did not see them
};

struct answerSeen {
  std::size_t row = 0;  // the numbered row (sweep), command (manual) or 1 (-send) it came under
  Bytes bytes;
  std::int64_t more = 0;  // bytes that came in the same window beyond those the log kept
};

struct record {
  std::string file;  // as given on the command line or found in a folder
  // The register: the folder the file lies in, named as the report shows it,
  // and what tells that folder apart however it was reached. The log itself
  // names no register.
  std::string place, placeKey;
  std::optional<std::int64_t> modified;  // the file's modification time, seconds since 1970 (UTC)
  std::int64_t modifiedNanos = 0;        // the same time's fraction of a second, in nanoseconds
  std::size_t linesCut = 0;              // lines longer than the reader keeps, cut
  std::size_t linesMended = 0;           // lines with bytes that are not UTF-8, replaced
  ending end = ending::notALog;
  stage reached = stage::ports;
  // The run's own first line (texts::runStarted); logs written before the
  // program had it carry none. Two files with the same mark are one run;
  // runs are ordered by their start.
  struct runLine {
    std::int64_t localSeconds = 0;  // the start as the register's clock showed it, read as if UTC
    int offsetMinutes = 0;          // the register's offset from UTC then (east positive)
    std::string version;            // the program's version
    std::string mark;               // drawn afresh for each run
    // The start in seconds since 1970, UTC.
    std::int64_t utcSeconds() const { return localSeconds - offsetMinutes * 60LL; }
  };
  std::optional<runLine> run;
  std::string problem;  // unreadable: why; notALog: nothing
  // What the file was re-encoded to on its way ("cp1251", "UTF-16 LE"...),
  // read back to quorvel's own UTF-8; empty when it came as quorvel wrote it.
  std::string recoded;
  // The log says itself that its writing failed from a point on (a full
  // disk): the error it names. The lines before are whole.
  std::optional<std::string> incomplete;
  // The content as the reader saw it (lines decoded, line ends dropped):
  // two files with the same content are one run.
  std::uint64_t content = 0xCBF29CE484222325ULL;

  // The port.
  std::string port;        // the port opened or tried; empty when none was
  bool chosen = false;     // picked by the program from the list ("Беру …")
  std::string portDetail;  // the chosen port's detail in the list
  std::optional<std::int64_t> baud;
  std::string openError;  // openFailed: the error
  std::string advice;     // openFailed: the advice line

  std::optional<Bytes> greeting;  // the board's greeting in the sweep's listening window
  std::int64_t greetingMore = 0;  // bytes of the greeting beyond those the log kept
  std::optional<verdictFound> verdict;
  unrecorded noVerdict = unrecorded::no;
  std::size_t noVerdictRow = 0;  // rowNotSent: the number given
  std::string lightingNotSent;   // the switch-off search could not light the lamp first: why
  std::size_t inputCut = 0;      // manual mode: typed lines cut at the console's input limit
  std::string portStopped;       // the port failed while the sweep listened for a greeting: why

  std::size_t sent = 0;      // rows (or commands) written
  std::size_t notSent = 0;   // rows (or commands) whose write failed
  std::string notSentError;  // the first such failure's error
  std::vector<answerSeen> answers;
  std::optional<Bytes> sentBytes;  // -send: the bytes sent
};

}  // namespace logbook
