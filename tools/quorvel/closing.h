// The line that ends a sweep and manual mode: where this run's log lies, to
// be sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform.h"
#include "run_log.h"

namespace quorvel {

// An empty line, then where the log lies: next to the program, or in the
// working folder, named, when the program lies elsewhere; the working folder
// unnamed when its path is too long to ask for; where the log went (or only
// that it went) when quorvel.log was renamed or moved during the run.
// Nothing when the run has no log to send (it could not be opened, or was
// deleted during the run): the warning that ends the run says so instead.
void doneLines(logger& log);

// The closing line's format, and the one value it carries (if any), for a
// log that moved (or not) in a working folder found so.
struct closingLine {
  std::string_view format;
  std::optional<std::string> value;
};
closingLine chooseClosingLine(const std::optional<console::platform::moved>& moved,
                              const console::platform::workingFolder& folder);

}  // namespace quorvel
