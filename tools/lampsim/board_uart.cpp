#include "board_uart.h"

#include <algorithm>
#include <numeric>

namespace lampsim {

namespace {

// The sent bytes as the line's levels, ten bits a byte, bit i of the line
// lasting from i to i + 1 sent bit times; high after the last.
class wire {
 public:
  explicit wire(std::span<const std::uint8_t> bytes) : bytes_(bytes), bits_(bytes.size() * 10) {}

  std::uint64_t bits() const { return bits_; }

  bool high(std::uint64_t i) const {
    if (i >= bits_) return true;
    const auto place = i % 10;
    if (place == 0) return false;  // the start bit
    if (place == 9) return true;   // the stop bit
    return (bytes_[i / 10] >> (place - 1)) & 1;
  }

  // The first bit from i on that is low; bits() when none is.
  std::uint64_t nextLow(std::uint64_t i) const {
    while (i < bits_ && high(i)) ++i;
    return i;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t bits_;
};

}  // namespace

uartRead resample(std::span<const std::uint8_t> sent, std::uint32_t sentAt, std::uint32_t readAt) {
  uartRead out;
  if (sentAt == 0 || readAt == 0) return out;
  if (sentAt == readAt) {
    out.bytes.assign(sent.begin(), sent.end());
    return out;
  }
  // Time is counted in ticks so that both bit times are whole: a sent bit
  // lasts 2b ticks, a read bit 2a, half a read bit a (a : b = 1/readAt :
  // 1/sentAt). The sum stays far inside 64 bits for any chunk the board
  // handles.
  const std::uint64_t g = std::gcd(sentAt, readAt);
  const std::uint64_t a = sentAt / g, b = readAt / g;
  const std::uint64_t sentBit = 2 * b, readBit = 2 * a;
  const wire line(sent);
  auto high = [&](std::uint64_t t) { return line.high(t / sentBit); };

  std::uint64_t t = 0;  // from here on the receiver waits for a low line
  for (;;) {
    std::uint64_t bit = line.nextLow(t / sentBit);
    if (bit >= line.bits()) break;  // idle to the end
    const std::uint64_t start = std::max(t, bit * sentBit);
    const std::uint64_t middle = start + a;  // the middle of the start bit
    if (high(middle)) {
      t = middle;  // a glitch, no start bit
      continue;
    }
    std::uint8_t byte = 0;
    for (unsigned k = 0; k < 8; ++k)
      if (high(middle + (k + 1) * readBit)) byte |= static_cast<std::uint8_t>(1u << k);
    const std::uint64_t stop = middle + 9 * readBit;
    out.bytes.push_back(byte);
    t = stop;
    if (high(stop)) continue;
    ++out.framingErrors;
    if (byte == 0)  // a break: the line must go high before the next start
      while (t / sentBit < line.bits() && !high(t)) t = (t / sentBit + 1) * sentBit;
  }
  return out;
}

}  // namespace lampsim
