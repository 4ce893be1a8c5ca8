/*
 * Builds the port list from registry values that a callback fetches, so the conversion runs
 * without the registry.
 */
#include "registry.h"

#include <algorithm>

#include "text.h"

namespace serial {

Port registryPort(const registryValue& v) {
  // nameLen comes back from the call, and clamping it keeps the decoding inside the name buffer.
  std::size_t nameLen = std::min<std::size_t>(v.nameLen, registryValue::nameUnits);
  return Port(text::fromUtf16(v.data, registryValue::dataUnits), text::fromUtf16(v.name, nameLen));
}

std::vector<Port> registryPorts(const std::function<long(std::uint32_t index, registryValue& v)>& enumValue) {
  std::vector<Port> ports;
  for (std::uint32_t index = 0; index < maxListed; ++index) {
    registryValue v;  // fresh for every index: nothing carries over
    if (enumValue(index, v) != 0) break;
    ports.push_back(registryPort(v));
  }
  return ports;
}

}  // namespace serial
