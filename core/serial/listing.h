// What both platforms' List share (internal to the serial library): the
// length limit and the error of a list that can't be read at all. The
// registry's buffers are decoded in registry.h, the Linux stand-in reads
// sysfs (sysfs.h).
#pragma once

#include <cstddef>

#include "serial.h"

namespace serial {

// No list holds more ports than this.
constexpr std::size_t maxListed = 64;

// The plain-text error of a list that can't be read: the registry key that
// won't open on Windows, the sysfs class folder elsewhere. The code is shown
// as an unsigned number.
Error registryError(long code);

}  // namespace serial
