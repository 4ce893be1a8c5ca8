// The run log: every message line goes to the console and to quorvel.log,
// and a log that holds an answer is kept before a new run empties it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "format.h"
#include "platform.h"
#include "text.h"

namespace quorvel {

// The log file's handle with one owner: a moved-from one holds none, so
// the handle is closed once, by whoever holds it last.
class heldFile {
 public:
  heldFile() = default;
  explicit heldFile(console::platform::File f) : f_(f) {}
  heldFile(heldFile&& other) noexcept : f_(std::exchange(other.f_, std::nullopt)) {}
  heldFile& operator=(heldFile&&) = delete;
  explicit operator bool() const { return f_.has_value(); }
  console::platform::File operator*() const { return *f_; }
  void reset() { f_.reset(); }

 private:
  std::optional<console::platform::File> f_;
};

// The run log. Each Printf line reaches the log file and then standard
// output at once, each ended by a single line feed; nothing is held back.
// The log goes first, so a line the console shows is always in the log,
// even when the run is ended while the console write is stalled.
//
// Every value a line carries is shown the way the technician's own words
// are (text::visibleText): port names typed or listed, folder names and
// system messages come from outside the program and may hold line feeds,
// escape codes or bytes that are no UTF-8, and none of them may start a
// line of its own or break the log's UTF-8. The formats are the program's.
//
// A write to the file that fails or goes out short (a full disk, a file-size
// limit) ends the log there: the file is cut back to the end of its last
// whole line, gets the closing line newLog was given (with the error, as
// %v) if that fits (tried then, and once more at the end of the run when it
// did not), and nothing after it. The console still gets every line.
class logger {
 public:
  logger() = default;
  logger(console::platform::File f, std::string name, std::string_view cutLine = {})
      : f_(f), name_(std::move(name)), cutLine_(cutLine) {}
  // A logger for a run whose log file could not be opened, and why; old
  // says what became of the log of the run before.
  enum class oldLog { other, holdsAnswer, unread };
  explicit logger(serial::Error notOpened, oldLog old = oldLog::other)
      : notOpened_(std::move(notOpened)), old_(old) {}
  logger(logger&&) noexcept = default;
  logger& operator=(logger&&) = delete;
  logger(const logger&) = delete;
  ~logger() { Close(); }

  template <class... A>
  void Printf(std::string_view fmt, const A&... args) {
    line(console::format(fmt, visibleValue(args)...));
  }
  // Closes the file; the logger prints to the console alone afterwards.
  void Close();

  // At the end of a run whose log could not be opened, was deleted during
  // the run (or its folder was), or lost a line on the way (a full disk),
  // says so on the console alone, with the reason: the quorvel.log lying
  // next to the program is then not this run's whole record and must not be
  // sent as such (but when it is the run before's, left whole because it
  // holds an answer, it must be). Silent when the log is complete.
  void warnIfIncomplete();

  // True while this run's log is there to be sent: opened, and its file not
  // deleted since. A closing line that tells where the log lies is said only
  // then; otherwise the warning above takes its place.
  bool onDisk() const;

  // Whether the log still has the name it was opened under; when it has
  // not (renamed or moved during the run), where it is now, if the system
  // can tell.
  std::optional<console::platform::moved> moved() const;

 private:
  static std::string visibleValue(std::string_view s) { return text::visibleText(s); }
  // Numbers; and errors, which the formatter's %v shows the same way.
  template <class T>
  requires(!std::is_convertible_v<const T&, std::string_view>) static const T& visibleValue(const T& v) {
    return v;
  }
  void line(std::string text);
  void endLog();
  void writeCutLine();
  heldFile f_;
  std::string name_;
  std::string_view cutLine_;                // a format with one %v: the error
  std::optional<serial::Error> notOpened_;  // why there is no file
  oldLog old_ = oldLog::other;
  std::optional<serial::Error> lost_;  // the first write to it that failed
  std::uint64_t whole_ = 0;            // bytes of whole lines in the file
  bool cut_ = false;                   // ended by texts::logCut, or given up
  int cutTries_ = 0;
};

// Creates or empties the log file. When that fails, says so on the console
// and gives a logger that prints to the console alone. An old log holding a
// line that begins with one of keepMarks is first copied to a new file
// beside it, named by when the old log was last written ("quorvel
// 2026-12-15 13-55-02.log"; never over an existing file), and the console
// says where; a log that can't be kept so is not emptied (the run goes on
// on the console alone, saying why). cutLine is the last line a log gets
// when a write to it fails (a format whose %v is the error; the text must
// outlive the logger); empty: none.
logger newLog(const std::string& name, std::span<const std::string_view> keepMarks = {},
              std::string_view cutLine = {});

}  // namespace quorvel
