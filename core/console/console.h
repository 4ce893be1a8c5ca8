// Console input: typed lines come back as UTF-8 text, what was typed ahead
// can be dropped, and every run ends with the Enter pause.
#pragma once

#include <cstddef>
#include <string>

#include "platform.h"

namespace console {

// Standard input as the program reads it. One object owns everything read
// ahead of the line handed out, its own buffer and the console's (Windows
// converts console input from UTF-16 and keeps what it has not handed out),
// so dropping what was typed ahead clears both at once.
class input {
 public:
  // One line with its line ending; at end of input, what was read before it
  // (possibly empty) without one. Text beyond the line stays for the next
  // call, so piped input is read line by line. No person types a line this
  // long: of a longer one only the first maxLine bytes are kept (with the
  // line's own ending), the rest of it is read and dropped. Input that runs
  // on for maxRunOn bytes without a line feed is no typed text at all and
  // counts as the end of input.
  std::string readLine();
  // True when the line readLine handed out last was cut to maxLine bytes.
  bool lastLineCut() const { return cutLast_; }
  // Throws away what a person typed ahead at a terminal or console, read or
  // not (an Enter pressed while the rows were going is no answer to a
  // question asked later). Piped or redirected input is never dropped. True
  // when something typed was dropped, so the person can be told.
  bool discardTypeAhead();

 private:
  std::string pending_;  // read ahead of the line handed out last
  bool ranOn_ = false;   // ran on without a line feed for maxRunOn bytes: ended
  bool cutLast_ = false;
  platform::consoleInput console_;
};
inline constexpr std::size_t maxLine = 64 * 1024;
inline constexpr std::size_t maxRunOn = 16 * 1024 * 1024;

// The program's standard input, one for the whole run; the three below are
// its operations.
input& standardInput();
inline std::string readLine() { return standardInput().readLine(); }
inline bool lastLineCut() { return standardInput().lastLineCut(); }
inline bool discardTypeAhead() { return standardInput().discardTypeAhead(); }

// The Enter pause that ends every run, so a double-clicked console window
// stays readable. The prompt goes to the console only; what was typed
// before it is dropped first. At the end of input the prompt's line is ended,
// so whatever comes next on the terminal starts on a line of its own.
void wait();

// Whether the program has a console window made for it alone (double-clicked,
// a file dropped on it, a shortcut) with a person at it: the window closes
// as soon as the program ends, so what it said must wait for Enter there.
// Never from a shell or a script, nor where the system can't tell (a
// terminal does not say who else uses it).
bool ownWindow(const platform::consoleFacts& facts);
bool ownWindow();

}  // namespace console
