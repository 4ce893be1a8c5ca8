// quorvel-report's run: options, the files, the summary and the tables.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// Where a text goes as it is made: the console, or a table's file.
using sink = std::function<void(std::string_view)>;

// The command line as UTF-8, the program's name first. Exit status: 0 when
// every input was read and every table written; 1 when a path given is not
// there, something could not be read or a table could not be written (the
// rest still done and said); 2 for a bad command line, nothing written.
int run(const std::vector<std::string>& args);

}  // namespace report
