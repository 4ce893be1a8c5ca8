// Files and folders from the command line, one log at a time: a file given
// is read whatever its name; a folder is walked through all its subfolders
// and every *.log in it is read. Each file gives exactly one record, and so
// does a path that can't be read, so nothing is left out silently.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "record.h"

namespace report {

// Whether a folder's entry is read: its name ends in .log, in any case.
bool isLogName(std::string_view name);

// Reads one file into its record.
record readFile(const std::string& path);

// Calls each with the record of every file given or found, in order: the
// paths as given, a folder's entries sorted by name.
void walk(const std::vector<std::string>& paths, const std::function<void(const record&)>& each);

}  // namespace report
