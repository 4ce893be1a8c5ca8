// The serial library: one COM port (or its POSIX stand-in) for the exchange
// with the lamp's board, the system's list of serial ports, and the advice a
// technician reads when a port does not open.
//
// Windows builds talk to the Win32 communications functions; other systems
// use termios with the same line settings and the same time windows.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "failure.h"

namespace serial {

using Bytes = std::vector<std::uint8_t>;

// Failures are the project's own values (core/failure), under the names
// the serial library's users know.
using Error = failure::Error;
using failure::SystemMessage;

// The platform's handle: a Win32 HANDLE or a file descriptor, stored as an
// integer. Zero means no handle (a listed port, or a closed one).
using Handle = std::intptr_t;

// Result of Write: the count the system reports and the error, none on
// success. The count is kept on failure too.
struct Written {
  std::size_t count = 0;
  std::optional<Error> err;
};

// Result of Receive: the bytes that arrived (the first ones, up to what the
// caller keeps), how many more came beyond them, and why the window ended
// early, if it did: the port failed or the device went away.
struct Received {
  Bytes bytes;
  std::uint64_t beyond = 0;
  std::optional<Error> err;
};

// Receive keeps every byte unless told otherwise.
inline constexpr std::size_t keepAll = SIZE_MAX;

// One serial port. A Port from Open or ProbeOpen owns its handle until Close;
// listed ports hold none. Move-only, so that a handle has exactly one owner;
// a Port destroyed while still open closes its handle.
struct Port {
  std::string Name;    // COM7, /dev/ttyUSB0: as the user or the list gives it
  std::string Detail;  // where it was found; empty for an opened port
  Handle h = 0;

  Port() = default;
  Port(std::string name, std::string detail, Handle handle = 0)
      : Name(std::move(name)), Detail(std::move(detail)), h(handle) {}
  Port(Port&& other) noexcept;
  Port& operator=(Port&& other) noexcept;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  ~Port();

  // Sends all bytes in one system call; a partial write is not retried.
  Written Write(std::span<const std::uint8_t> bytes);
  // Collects whatever arrives during the window, in order. Uses up the whole
  // window unless the port fails or hangs up; a failure is not reported.
  // A window of zero or less returns at once without a system call.
  Bytes Read(std::chrono::milliseconds window);
  // The same window, also saying why it ended early: for a caller that tells
  // a silent board from a port that stopped answering. Of what arrives only
  // the first keep bytes are kept; the rest is read through one fixed buffer
  // and only counted, so a board that floods the line costs no memory.
  Received Receive(std::chrono::milliseconds window, std::size_t keep = keepAll);
  // Releases the handle; the port holds none afterwards. DTR and RTS fall
  // (POSIX drops them first; Windows drops them as it closes the port), and
  // the line settings and time-outs the port had before Open are put back.
  std::optional<Error> Close();
};

// Opens a port for the exchange with the lamp: exclusive, the requested speed
// (its low 32 bits), 8 data bits, no parity, one stop bit, DTR and RTS on,
// fixed time-outs; then empties both buffers, raises DTR, waits two seconds
// and empties the buffers again.
std::expected<Port, Error> Open(const std::string& name, std::int64_t speed);

// Opens a port read-only and configures nothing: does it exist and is it
// free? The program's own terminal is refused as Open refuses it.
std::expected<Port, Error> ProbeOpen(const std::string& name);

// The serial ports the system knows of, at most 64, each with Name and
// Detail and no handle. An error when the list cannot be read at all.
std::expected<std::vector<Port>, Error> List();

// True when the named port is the terminal this program itself talks on (a
// serial console): never a lamp's port. Looks at the device without opening
// it, so nothing on the line changes. Always false on Windows, whose console
// is no COM port.
bool IsOwnTerminal(const std::string& name);

// What a technician whose port did not open should be told, by the code the
// error (or an error it wraps) carries; the program words it.
enum class advice {
  busy,        // another program holds the port
  missing,     // no such port
  permission,  // no right to open it (POSIX; Windows says busy)
  general,     // any other code, and plain text
};
advice Advice(const Error& err);

}  // namespace serial
