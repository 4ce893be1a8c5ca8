// A file's identity on Windows: the volume it lies on and its index there,
// the same whichever path spelling (short names, case, a trailing backslash)
// or second name leads to it. The console's platform file (the log, the
// working folder) and quorvel-report's file seam both compare files by it.
// For *_windows.cpp files only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <expected>
#include <string>

namespace console::platform {

struct fileId {
  DWORD volume = 0;
  std::uint64_t index = 0;
  bool operator==(const fileId&) const = default;
};

fileId idOf(const BY_HANDLE_FILE_INFORMATION& info);

// The identity of the file or folder a name leads to, or the system's error
// code. It is opened for no access at all, which no other program's sharing
// can refuse. A link (a reparse point: a symbolic link, a junction) is
// followed to what it leads to, or, with followLinks false, is itself what
// is identified.
std::expected<fileId, DWORD> identify(const std::string& name, bool followLinks);

}  // namespace console::platform
