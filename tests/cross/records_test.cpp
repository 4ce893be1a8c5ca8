// The line settings the Windows port hands to SetCommState and
// SetCommTimeouts, read back through <windows.h>'s own DCB bit fields and
// COMMTIMEOUTS names: a flag word or a field order copied wrong fails the
// build, 32-bit and 64-bit alike.
#include <windows.h>

#include <bit>
#include <iterator>

#include "read_window.h"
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

// The codes that end a read window when ClearCommError fails are the
// system's own numbers for a device that went away.
static_assert(serial::deviceGone(ERROR_FILE_NOT_FOUND) && serial::deviceGone(ERROR_PATH_NOT_FOUND));
static_assert(serial::deviceGone(ERROR_ACCESS_DENIED) && serial::deviceGone(ERROR_INVALID_HANDLE));
static_assert(serial::deviceGone(ERROR_BAD_UNIT) && serial::deviceGone(ERROR_NOT_READY));
static_assert(serial::deviceGone(ERROR_BAD_COMMAND) && serial::deviceGone(ERROR_GEN_FAILURE));
static_assert(serial::deviceGone(ERROR_DEV_NOT_EXIST));
static_assert(serial::deviceGone(ERROR_OPERATION_ABORTED) && serial::deviceGone(ERROR_DEVICE_NOT_CONNECTED));
static_assert(serial::deviceGone(ERROR_DEVICE_REMOVED));
static_assert(std::size(serial::goneCodes) == 13);
static_assert(!serial::deviceGone(ERROR_INVALID_FUNCTION) && !serial::deviceGone(ERROR_INVALID_PARAMETER));

}  // namespace
