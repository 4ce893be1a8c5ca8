/*
 * Pure decisions of a read window: how many bytes of one read are kept, and the total time-out of
 * the next read.
 */
#include "read_window.h"

#include <algorithm>

#include "timing.h"

namespace serial {

void keepSome(Received& got, std::span<const std::uint8_t> read, std::size_t keep) {
  // Room is zero once keep is reached. For example, with keep 4, 3 bytes held and a read of 5,
  // room is 1, so one byte is kept and 4 are counted in beyond.
  const std::size_t room = keep > got.bytes.size() ? keep - got.bytes.size() : 0;
  const std::size_t take = std::min(room, read.size());
  got.bytes.insert(got.bytes.end(), read.begin(), read.begin() + take);
  got.beyond += read.size() - take;
}

std::uint32_t readTotalFor(std::chrono::nanoseconds left, std::uint32_t full) {
  if (left <= std::chrono::nanoseconds::zero()) return 1;
  const auto ms = static_cast<std::uint32_t>(timing::waitMillis(left));
  return ms >= full ? full : ms;
}

}  // namespace serial
