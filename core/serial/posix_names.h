// How a port name becomes a device path on POSIX systems (internal to the
// serial library; exposed for its tests).
#pragma once

#include <string>

namespace serial {

// A name with a slash is the device path itself; "COMn" (n = 1..256) is
// /dev/ttyS(n-1), as Cygwin and Wine number them; any other name is a file
// under /dev ("ttyUSB0" -> /dev/ttyUSB0).
std::string devicePath(const std::string& name);

}  // namespace serial
