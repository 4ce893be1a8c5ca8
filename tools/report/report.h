// quorvel-report's run: options, the files, the summary and the tables.
#pragma once

#include <string>
#include <vector>

namespace report {

// The command line as UTF-8, the program's name first. Exit status: 0, 1 when
// a table could not be written, 2 for a bad command line.
int run(const std::vector<std::string>& args);

}  // namespace report
