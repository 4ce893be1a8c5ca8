// The registry's port list without the registry (internal to the serial
// library): what is made of the buffers one RegEnumValueW call fills, and the
// rules that end the enumeration. The calls themselves live in
// list_windows.cpp; this part is portable, so Linux tests and fuzzing cover it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "listing.h"
#include "serial.h"

namespace serial {

// The buffers of one RegEnumValueW call, zero-filled when made. The sizes go
// in as the room available and come back as what the call returned.
struct registryValue {
  static constexpr std::uint32_t nameUnits = 512;
  static constexpr std::uint32_t dataUnits = 256;

  char16_t name[nameUnits] = {};
  std::uint32_t nameLen = nameUnits;  // characters; returned without the NUL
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

}  // namespace serial
