// The records the serial port hands to the Win32 communications functions,
// copied from Win32 with plain fixed-size fields: the device-control record
// (DCB, its bit fields packed into one word) and the time-out record
// (COMMTIMEOUTS). The asserts hold them to the system's layouts, in the
// 32-bit and the 64-bit build alike.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace serial {

struct dcb {
  std::uint32_t DCBlength;
  std::uint32_t BaudRate;
  std::uint32_t Flags;
  std::uint16_t Reserved;
  std::uint16_t XonLim;
  std::uint16_t XoffLim;
  std::uint8_t ByteSize;
  std::uint8_t Parity;
  std::uint8_t StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  std::uint16_t Reserved1;
};

static_assert(sizeof(dcb) == 28);
static_assert(sizeof(dcb) == sizeof(DCB));
static_assert(offsetof(dcb, BaudRate) == 4 && offsetof(DCB, BaudRate) == 4);
static_assert(offsetof(dcb, Flags) == 8);
static_assert(offsetof(dcb, Reserved) == 12 && offsetof(DCB, wReserved) == 12);
static_assert(offsetof(dcb, XonLim) == 14 && offsetof(DCB, XonLim) == 14);
static_assert(offsetof(dcb, XoffLim) == 16 && offsetof(DCB, XoffLim) == 16);
static_assert(offsetof(dcb, ByteSize) == 18 && offsetof(DCB, ByteSize) == 18);
static_assert(offsetof(dcb, Parity) == 19 && offsetof(DCB, Parity) == 19);
static_assert(offsetof(dcb, StopBits) == 20 && offsetof(DCB, StopBits) == 20);
static_assert(offsetof(dcb, XonChar) == 21 && offsetof(DCB, XonChar) == 21);
static_assert(offsetof(dcb, XoffChar) == 22 && offsetof(DCB, XoffChar) == 22);
static_assert(offsetof(dcb, ErrorChar) == 23 && offsetof(DCB, ErrorChar) == 23);
static_assert(offsetof(dcb, EofChar) == 24 && offsetof(DCB, EofChar) == 24);
static_assert(offsetof(dcb, EvtChar) == 25 && offsetof(DCB, EvtChar) == 25);
static_assert(offsetof(dcb, Reserved1) == 26 && offsetof(DCB, wReserved1) == 26);

// Milliseconds.
struct commTimeouts {
  std::uint32_t ReadInterval;
  std::uint32_t ReadTotalMultiplier;
  std::uint32_t ReadTotalConstant;
  std::uint32_t WriteTotalMultiplier;
  std::uint32_t WriteTotalConstant;
};

static_assert(sizeof(commTimeouts) == 20);
static_assert(sizeof(commTimeouts) == sizeof(COMMTIMEOUTS));
static_assert(offsetof(commTimeouts, ReadInterval) == offsetof(COMMTIMEOUTS, ReadIntervalTimeout));
static_assert(offsetof(commTimeouts, ReadTotalMultiplier) ==
              offsetof(COMMTIMEOUTS, ReadTotalTimeoutMultiplier));
static_assert(offsetof(commTimeouts, ReadTotalConstant) == offsetof(COMMTIMEOUTS, ReadTotalTimeoutConstant));
static_assert(offsetof(commTimeouts, WriteTotalMultiplier) ==
              offsetof(COMMTIMEOUTS, WriteTotalTimeoutMultiplier));
static_assert(offsetof(commTimeouts, WriteTotalConstant) ==
              offsetof(COMMTIMEOUTS, WriteTotalTimeoutConstant));

// The line every port is opened with. fBinary (bit 0), fDtrControl =
// DTR_CONTROL_ENABLE (bits 4-5), fRtsControl = RTS_CONTROL_ENABLE (bits
// 12-13); no parity check, no flow control of any kind, no character
// replacement, no abort on error.
constexpr std::uint32_t lineFlags = 0x1011;

// 8 data bits, no parity, one stop bit; length and speed are filled in.
constexpr dcb dcbTemplate{0, 0, lineFlags, 0, 0, 0, 8, NOPARITY, ONESTOPBIT, 0, 0, 0, 0, 0, 0};

// A ReadFile returns when its buffer is full, 50 ms after the last byte, or
// 150 ms after it began; a WriteFile gets 500 ms.
constexpr commTimeouts lineTimeouts{50, 0, 150, 0, 500};

// The same bytes as the system's type, for the call that takes it.
inline DCB asSystem(const dcb& d) {
  DCB out;
  std::memcpy(&out, &d, sizeof out);
  return out;
}

inline COMMTIMEOUTS asSystem(const commTimeouts& t) {
  COMMTIMEOUTS out;
  std::memcpy(&out, &t, sizeof out);
  return out;
}

}  // namespace serial
