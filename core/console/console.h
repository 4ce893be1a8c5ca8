// The run log and console input: every message line goes to the console and
// to quorvel.log, and typed lines come back as UTF-8 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format.h"
#include "platform.h"

namespace quorvel {

// The run log. Each Printf line reaches the log file and then standard
// output at once, each ended by a single line feed; nothing is held back.
// The log goes first, so a line the console shows is always in the log,
// even when the run is ended while the console write is stalled.
class logger {
 public:
  logger() = default;
  explicit logger(platform::File f) : f_(f) {}
  // A logger for a run whose log file could not be opened, and why.
  explicit logger(serial::Error notOpened) : notOpened_(std::move(notOpened)) {}
  logger(logger&& other) noexcept
      : f_(other.f_), notOpened_(std::move(other.notOpened_)), lost_(std::move(other.lost_)) {
    other.f_.reset();
  }
  logger& operator=(logger&&) = delete;
  logger(const logger&) = delete;
  ~logger() { Close(); }

  template <class... A>
  void Printf(std::string_view fmt, const A&... args) {
    line(format(fmt, args...));
  }
  // Closes the file; the logger prints to the console alone afterwards.
  void Close();

  // At the end of a run whose log could not be opened, was deleted during
  // the run (or its folder was), or lost a line on the way (a full disk),
  // says so on the console alone, with the reason: the quorvel.log lying
  // next to the program is then not this run's whole record and must not be
  // sent as such. Silent when the log is complete.
  void warnIfIncomplete();

  // True while this run's log is there to be sent: opened, and its file not
  // deleted since. A closing line that tells where the log lies is said only
  // then; otherwise the warning above takes its place.
  bool onDisk() const;

 private:
  void line(std::string text);
  std::optional<platform::File> f_;
  std::optional<serial::Error> notOpened_;  // why there is no file
  std::optional<serial::Error> lost_;       // the first write to it that failed
};

// Creates or empties the log file. When that fails, says so on the console
// and gives a logger that prints to the console alone. With a keepMark, an
// old log holding a line that begins with it is first copied to a new file
// beside it, named by when the old log was last written ("quorvel
// 2026-12-15 13-55-02.log"; never over an existing file), and the console
// says where; a log that can't be kept so is not emptied (the run goes on
// on the console alone, saying why).
logger newLog(const std::string& name, std::string_view keepMark = {});

// One line of standard input with its line ending; at end of input, what was
// read before it (possibly empty) without one. Text beyond the line stays
// for the next call, so piped input is read line by line. No person types a
// line this long: of a longer one only the first maxLine bytes are kept
// (with the line's own ending), the rest of it is read and dropped. Input
// that runs on for maxRunOn bytes without a line feed is no typed text at
// all and counts as the end of input.
std::string readLine();
inline constexpr std::size_t maxLine = 64 * 1024;
inline constexpr std::size_t maxRunOn = 16 * 1024 * 1024;
// True when the line readLine handed out last was cut to maxLine bytes.
bool lastLineCut();

// Throws away what a person typed ahead at a terminal or console, read or
// not (an Enter pressed while the rows were going is no answer to a
// question asked later). Piped or redirected input is never dropped. True
// when something typed was dropped, so the person can be told.
bool discardTypeAhead();

// The Enter pause that ends every run, so a double-clicked console window
// stays readable. The prompt goes to the console only; what was typed
// before it is dropped first. At the end of input the prompt's line is ended,
// so whatever comes next on the terminal starts on a line of its own.
void wait();

}  // namespace quorvel
