// The line that ends a sweep and manual mode: where this run's log lies, to
// be sent.
#pragma once

#include "console.h"

namespace quorvel {

// An empty line, then where the log lies: next to the program, or in the
// working folder, named, when the program lies elsewhere. Nothing when the
// run has no log to send (it could not be opened, or was deleted during the
// run): the warning that ends the run says so instead.
void doneLines(logger& log);

}  // namespace quorvel
