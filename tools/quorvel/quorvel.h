// quorvel's run: the options, then one mode (list, send, manual, sweep, off).
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// The run itself, given the command line as UTF-8 (program name first).
int run(const std::vector<std::string>& args);

}  // namespace quorvel
