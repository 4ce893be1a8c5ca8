// What a read window decides, kept apart from the system calls so that every
// case is checked on any system (internal to the serial library; exposed for
// its tests): how much of a flood is kept, how long the next Windows read may
// wait, and which failures of ClearCommError mean the device is gone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "serial.h"

namespace serial {

// Keeps what fits under keep of the bytes one read gave; the rest is only
// counted in beyond.
void keepSome(Received& got, std::span<const std::uint8_t> read, std::size_t keep);

// The total time-out, in milliseconds, for the next ReadFile of a window with
// left to go: the line's own (full) while the window has at least that much
// left, else what is left, rounded up to a whole millisecond so that the
// last read does not end just short of the deadline.
std::uint32_t readTotalFor(std::chrono::nanoseconds left, std::uint32_t full);

// The Windows error codes, as winerror.h numbers them, that say a device is
// gone: what a pulled USB adapter's driver, a removed device or a stopped
// driver give for a call on its handle.
inline constexpr long goneCodes[] = {
    2,     // ERROR_FILE_NOT_FOUND
    3,     // ERROR_PATH_NOT_FOUND
    5,     // ERROR_ACCESS_DENIED: usb-serial drivers after a pull
    6,     // ERROR_INVALID_HANDLE
    20,    // ERROR_BAD_UNIT
    21,    // ERROR_NOT_READY
    22,    // ERROR_BAD_COMMAND: the device does not recognise the command any more
    31,    // ERROR_GEN_FAILURE: a device attached to the system is not functioning
    55,    // ERROR_DEV_NOT_EXIST
    433,   // ERROR_NO_SUCH_DEVICE
    995,   // ERROR_OPERATION_ABORTED: the driver ended the I/O as its device left
    1167,  // ERROR_DEVICE_NOT_CONNECTED
    1617,  // ERROR_DEVICE_REMOVED
};

// True when ClearCommError failed with one of goneCodes; a window then ends
// early. Any other failure of the call (a driver that answers it oddly
// while the port works) ends nothing.
constexpr bool deviceGone(long windowsCode) {
  for (long c : goneCodes)
    if (c == windowsCode) return true;
  return false;
}

}  // namespace serial
