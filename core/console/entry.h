// The one function a console program of the tree supplies: its run, given
// the command line as UTF-8 (program name first), giving the exit status.
// The shared start-up (start_posix.cpp, start_windows.cpp) sets the process
// up and calls it; each program defines it in its own entry.cpp.
#pragma once

#include <string>
#include <vector>

int programMain(const std::vector<std::string>& args);
