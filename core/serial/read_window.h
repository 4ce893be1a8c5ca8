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

// True when ClearCommError failed with a Windows error code that says the
// device is gone (pulled, removed, its driver stopped); a window then ends
// early. Any other failure of the call (a driver that answers it oddly
// while the port works) ends nothing.
bool deviceGone(long windowsCode);

}  // namespace serial
