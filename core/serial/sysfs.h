// The port list where there is no registry (internal to the serial library;
// defined in list_linux.cpp): the serial ports the kernel shows under sysfs.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "listing.h"
#include "serial.h"

namespace serial {

// The real serial ports under a sysfs root, normally "/sys". Every tty in
// class/tty that has a device behind it, except serial-core ports whose type
// is 0 (no UART there), sorted by name with numbers in numeric order, at most
// maxListed. Name is the device path (/dev/ttyUSB0); Detail is the driver
// (ch341-uart, cp210x, cdc_acm, ...) and, for a USB adapter, "USB vid:pid"
// and the product string when the device has one. An error only when
// class/tty can't be read.
std::expected<std::vector<Port>, Error> listUnder(const std::string& sysRoot);

}  // namespace serial
