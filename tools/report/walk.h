// Files and folders from the command line, one log at a time: a file given
// is read whatever its name; a folder is walked through all its subfolders
// and every *.log in it is read. Each file gives exactly one record, however
// many ways it is reached (by name and through a folder, through two links),
// and so does a path that can't be read, so nothing is left out silently.
//
// The register of a log is the folder it lies in, named by its path as
// reached from the command line (the folder given, then the folders under
// it), or for a file given by name, the folder in its name; two folders can
// never share a name. A folder that can't be walked is said, but is no
// register.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "record_names.h"

namespace report {

// Whether a folder's entry is read: its name ends in .log, in any case.
bool isLogName(std::string_view name);

// Calls each with the record of every file given or found, in order: the
// paths as given, a folder's entries sorted by name. False when a path given
// is not there or anything could not be read (each such path has its record).
bool walk(const std::vector<std::string>& paths, const std::function<void(const record&)>& each);

}  // namespace report
