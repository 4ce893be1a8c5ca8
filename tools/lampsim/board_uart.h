// What a UART reads of bytes sent at another speed. The board's line uses it
// both ways: what the board says reaches the port at the port's speed, and
// what the port sends reaches the board's firmware at the board's own. A
// pure function of the bytes and the two speeds, kept apart from the line so
// that its table can be tested alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "lamp.h"

namespace lampsim {

// The bytes a receiver took from the line, and how many of them came with a
// framing error (the stop bit found low).
struct uartRead {
  Bytes bytes;
  std::size_t framingErrors = 0;
};

// What a receiver set to readAt baud reads when a sender at sentAt baud sends
// these bytes back to back, each framed 8N1 (a low start bit, 8 data bits
// lowest first, a high stop bit), the line idle (high) before and after.
//
// The receiver does what a UART does: it waits for the line to be low (a
// start bit), looks again half of one of its own bit times later and takes a
// high line there for a glitch (it waits for the next low), then samples the
// 8 data bits and the stop bit in the middle of each of its bit times. A byte
// whose stop bit is low is kept all the same, as a UART's data register holds
// it (a framing error), and the receiver starts its next byte at once while
// the line is low there; after a byte of all zeros with a low stop bit (a
// break) it first waits for the line to go high. A sample that falls exactly
// on the border of two sent bits reads the later one.
//
// Equal speeds give the bytes back as they were; a speed of 0 (a line that
// carries nothing) reads nothing.
uartRead resample(std::span<const std::uint8_t> sent, std::uint32_t sentAt, std::uint32_t readAt);

}  // namespace lampsim
