/*
 * Builds the plain-text error for an unreadable port list, printing the code as an unsigned 32-bit
 * number.
 */
#include "listing.h"

#include <cstdint>
#include <string>

namespace serial {

Error registryError(long code) {
  return Error::Text("порты в реестре не читаются (код " + std::to_string(static_cast<std::uint32_t>(code)) +
                     ")");
}

}  // namespace serial
