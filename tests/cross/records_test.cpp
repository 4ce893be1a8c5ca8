// The line settings the Windows port hands to SetCommState and
// SetCommTimeouts, read back through <windows.h>'s own DCB bit fields and
// COMMTIMEOUTS names: a flag word or a field order copied wrong fails the
// build, 32-bit and 64-bit alike.
#include <windows.h>

#include <bit>

#include "win32_records.h"

namespace {

constexpr DCB line = std::bit_cast<DCB>(serial::dcbTemplate);
static_assert(line.fBinary == 1);
static_assert(line.fParity == 0);
static_assert(line.fOutxCtsFlow == 0 && line.fOutxDsrFlow == 0);
static_assert(line.fDtrControl == DTR_CONTROL_ENABLE);
static_assert(line.fDsrSensitivity == 0);
static_assert(line.fOutX == 0 && line.fInX == 0);
static_assert(line.fErrorChar == 0 && line.fNull == 0);
static_assert(line.fRtsControl == RTS_CONTROL_ENABLE);
static_assert(line.fAbortOnError == 0);
static_assert(line.ByteSize == 8 && line.Parity == NOPARITY && line.StopBits == ONESTOPBIT);

constexpr COMMTIMEOUTS timeouts = std::bit_cast<COMMTIMEOUTS>(serial::lineTimeouts);
static_assert(timeouts.ReadIntervalTimeout == 50);
static_assert(timeouts.ReadTotalTimeoutMultiplier == 0);
static_assert(timeouts.ReadTotalTimeoutConstant == 150);
static_assert(timeouts.WriteTotalTimeoutMultiplier == 0);
static_assert(timeouts.WriteTotalTimeoutConstant == 500);

}  // namespace
