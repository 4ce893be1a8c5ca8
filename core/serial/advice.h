// The Windows decision of Advice (internal to the serial library; exposed
// for its tests), kept apart from the Win32 calls so that every case is
// checked on any system.
#pragma once

#include "serial.h"

namespace serial {

// The Windows error codes the advice looks for, as winerror.h numbers them.
constexpr long accessDenied = 5;  // ERROR_ACCESS_DENIED: another program holds the port
constexpr long fileNotFound = 2;  // ERROR_FILE_NOT_FOUND: no such device
constexpr long pathNotFound = 3;  // ERROR_PATH_NOT_FOUND: no such device either

// The advice for an error from opening a COM port, by the first code found
// in it or in the errors it wraps; the general advice for any other code and
// for plain text.
advice windowsAdvice(const Error& err);

}  // namespace serial
