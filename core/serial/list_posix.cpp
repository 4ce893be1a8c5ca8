// Placeholder: filled in by the port list work.
#include "serial.h"

namespace serial {
std::expected<std::vector<Port>, Error> List() { return std::vector<Port>{}; }
}  // namespace serial
