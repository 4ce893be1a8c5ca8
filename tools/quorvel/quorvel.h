// quorvel's run: the options, then one mode (list, send, manual, sweep, off).
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace quorvel {

// The run itself, given the command line as UTF-8 (program name first).
int run(const std::vector<std::string>& args);

// Whether a refused command line waits for Enter before the program ends:
// only in a console window made for this process alone (double-clicked, a
// file dropped on the exe, a shortcut), which would otherwise close before
// the message could be read; never from a shell or a script.
bool waitAfterRefusal(const console::platform::consoleFacts& console);

}  // namespace quorvel
