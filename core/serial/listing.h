// Inside the port list: what both platforms' List share and what can be
// tested without the system. The Windows registry calls themselves live in
// list_windows.cpp; here is what is made of the buffers they fill, the rules
// that end the enumeration, and the sysfs reading of the POSIX stand-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "serial.h"

namespace serial {

// No list holds more ports than this.
constexpr std::size_t maxListed = 64;

// The buffers of one RegEnumValueW call, zero-filled when made. The sizes go
// in as the room available and come back as what the call returned.
struct registryValue {
  static constexpr std::uint32_t nameUnits = 512;
  static constexpr std::uint32_t dataUnits = 256;

  char16_t name[nameUnits] = {};
  std::uint32_t nameLen = nameUnits;       // characters; returned without the NUL
  std::uint32_t type = 0;
  char16_t data[dataUnits] = {};
  std::uint32_t dataSize = dataUnits * 2;  // bytes
};

// The port a value stands for: Detail is the value's name (the first nameLen
// units, ending early at a NUL); Name is its data read as UTF-16 text up to
// the first NUL, or all 256 units when there is none. The data's size and
// type are not looked at, so data of any type reads as text.
Port registryPort(const registryValue& v);

// Enumerates values 0, 1, 2, ... below maxListed. enumValue fills fresh
// buffers for one index and returns the system's code; the first code other
// than 0 (ERROR_NO_MORE_ITEMS, ERROR_MORE_DATA, anything) ends the list
// silently with the ports gathered before it.
std::vector<Port> registryPorts(const std::function<long(std::uint32_t index, registryValue& v)>& enumValue);

// The plain-text error of a key that can't be opened, the code shown as an
// unsigned number.
Error registryError(long code);

// POSIX stand-in (defined in list_posix.cpp only): the real serial ports
// under a sysfs root, normally "/sys". Every tty in class/tty that has a
// device behind it, except serial-core ports whose type is 0 (no UART there),
// sorted by name with numbers in numeric order, at most maxListed. Name is
// the device path (/dev/ttyUSB0); Detail is the driver (ch341-uart, cp210x,
// cdc_acm, ...) and, for a USB adapter, "USB vid:pid" and the product string
// when the device has one. An error only when class/tty can't be read.
std::expected<std::vector<Port>, Error> listUnder(const std::string& sysRoot);

}  // namespace serial
