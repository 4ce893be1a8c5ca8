#include "read_window.h"

#include <algorithm>

namespace serial {

void keepSome(Received& got, std::span<const std::uint8_t> read, std::size_t keep) {
  const std::size_t room = keep > got.bytes.size() ? keep - got.bytes.size() : 0;
  const std::size_t take = std::min(room, read.size());
  got.bytes.insert(got.bytes.end(), read.begin(), read.begin() + take);
  got.beyond += read.size() - take;
}

std::uint32_t readTotalFor(std::chrono::nanoseconds left, std::uint32_t full) {
  if (left <= std::chrono::nanoseconds::zero()) return 1;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms >= static_cast<long long>(full) ? full : static_cast<std::uint32_t>(ms);
}

bool deviceGone(long windowsCode) {
  // As winerror.h numbers them: what a pulled USB adapter's driver, a
  // removed device or a stopped driver give for a call on its handle.
  constexpr long gone[] = {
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
  return std::find(std::begin(gone), std::end(gone), windowsCode) != std::end(gone);
}

}  // namespace serial
