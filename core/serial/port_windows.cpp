// The serial port on Windows: CreateFileW on \\.\COMn, the line set through
// a DCB and COMMTIMEOUTS, synchronous ReadFile/WriteFile.
//
// SetCommState, SetCommTimeouts, PurgeComm, EscapeCommFunction and
// ClearCommError are looked up in kernel32.dll by name at their first call
// and kept. Should one of them be missing, the first two fail as
// ERROR_PROC_NOT_FOUND (so Open reports "SetCommState: ..."), the others are
// skipped like any failure of theirs.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "advice.h"
#include "serial.h"
#include "system_function.h"
#include "text.h"
#include "timing.h"
#include "win32_records.h"

namespace serial {

namespace {

constexpr DWORD purgeBoth = PURGE_TXCLEAR | PURGE_RXCLEAR;  // 12
constexpr DWORD readChunk = 256;
constexpr auto idlePause = std::chrono::milliseconds(20);
constexpr auto settle = std::chrono::seconds(2);

HMODULE kernel32() { return systemModule(L"kernel32.dll"); }

BOOL setCommState(HANDLE h, const dcb& d) {
  static const auto fn = SYSTEM_FUNCTION(kernel32(), SetCommState);
  if (!fn) {
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  DCB state = asSystem(d);
  return fn(h, &state);
}

BOOL setCommTimeouts(HANDLE h, const commTimeouts& t) {
  static const auto fn = SYSTEM_FUNCTION(kernel32(), SetCommTimeouts);
  if (!fn) {
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  COMMTIMEOUTS timeouts = asSystem(t);
  return fn(h, &timeouts);
}

void purgeComm(HANDLE h, DWORD flags) {
  static const auto fn = SYSTEM_FUNCTION(kernel32(), PurgeComm);
  if (fn) fn(h, flags);
}

void escapeCommFunction(HANDLE h, DWORD func) {
  static const auto fn = SYSTEM_FUNCTION(kernel32(), EscapeCommFunction);
  if (fn) fn(h, func);
}

// Whether the device is still there: a pulled adapter's reads may still
// come back empty without an error (Wine's do), while this call fails.
// Nothing when it is, or when the function is missing.
std::optional<Error> commGone(HANDLE h) {
  static const auto fn = SYSTEM_FUNCTION(kernel32(), ClearCommError);
  DWORD errors = 0;
  if (!fn || fn(h, &errors, nullptr)) return std::nullopt;
  return Error::System(static_cast<long>(::GetLastError()));
}

HANDLE asHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }

// "\\.\" + the name, unchanged, as UTF-16 with its terminating zero.
std::expected<std::u16string, Error> devicePath(const std::string& name) {
  auto wide = text::toUtf16("\\\\.\\" + name);
  if (!wide) return std::unexpected(Error::System(ERROR_INVALID_PARAMETER));
  return *wide;
}

std::expected<Port, Error> openDevice(const std::string& name, DWORD access) {
  auto path = devicePath(name);
  if (!path) return std::unexpected(path.error());
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t*>(path->c_str()), access, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(Error::System(::GetLastError()));
  return Port(name, "", reinterpret_cast<Handle>(h));
}

}  // namespace

std::string SystemMessage(long code) {
  wchar_t* text = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string m;
  if (n != 0 && text) m = text::fromUtf16(reinterpret_cast<const char16_t*>(text), n);
  if (text) ::LocalFree(text);
  // The system's own text, full stop included; only its line end goes.
  while (!m.empty() && (m.back() == ' ' || m.back() == '\r' || m.back() == '\n')) m.pop_back();
  if (m.empty()) m = "ошибка Windows " + std::to_string(code);
  return m;
}

Written Port::Write(std::span<const std::uint8_t> bytes) {
  if (h == 0) return {0, Error::System(ERROR_INVALID_HANDLE)};
  static const std::uint8_t nothing = 0;
  const void* data = bytes.empty() ? &nothing : bytes.data();
  const auto count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
  DWORD written = 0;
  if (!::WriteFile(asHandle(h), data, count, &written, nullptr))
    return {written, Error::System(::GetLastError())};
  return {written, std::nullopt};
}

Bytes Port::Read(std::chrono::milliseconds window) { return Receive(window).bytes; }

Received Port::Receive(std::chrono::milliseconds window) {
  if (window <= std::chrono::milliseconds::zero() || h == 0) return {};
  const auto deadline = timing::deadline(window);
  Received got;
  std::array<std::uint8_t, readChunk> buf;
  while (timing::Clock::now() < deadline) {
    DWORD n = 0;
    if (!::ReadFile(asHandle(h), buf.data(), readChunk, &n, nullptr)) {
      // A pulled adapter: ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND and the like.
      got.err = Error::System(static_cast<long>(::GetLastError()));
      break;
    }
    if (n > 0) {
      got.bytes.insert(got.bytes.end(), buf.begin(), buf.begin() + n);
      continue;
    }
    if ((got.err = commGone(asHandle(h)))) break;
    timing::sleep(idlePause);
  }
  return got;
}

std::optional<Error> Port::Close() {
  if (h == 0) return std::nullopt;
  HANDLE handle = asHandle(h);
  h = 0;
  if (!::CloseHandle(handle)) return Error::System(::GetLastError());
  return std::nullopt;
}

std::expected<Port, Error> Open(const std::string& name, std::int64_t speed) {
  auto port = openDevice(name, GENERIC_READ | GENERIC_WRITE);
  if (!port) return port;
  HANDLE h = asHandle(port->h);

  dcb state = dcbTemplate;
  state.BaudRate = static_cast<std::uint32_t>(speed);  // its low 32 bits
  state.DCBlength = sizeof(dcb);
  if (!setCommState(h, state)) {
    std::string why = SystemMessage(::GetLastError());
    port->Close();
    return std::unexpected(Error::Text("SetCommState: " + why));
  }

  if (!setCommTimeouts(h, lineTimeouts)) {
    std::string why = SystemMessage(::GetLastError());
    port->Close();
    return std::unexpected(Error::Text("SetCommTimeouts: " + why));
  }

  purgeComm(h, purgeBoth);
  escapeCommFunction(h, SETDTR);
  // Boards that reset on DTR talk to themselves for a while: let them, and
  // throw away whatever they said.
  timing::sleep(settle);
  purgeComm(h, purgeBoth);
  return port;
}

std::expected<Port, Error> ProbeOpen(const std::string& name) { return openDevice(name, GENERIC_READ); }

bool IsOwnTerminal(const std::string&) { return false; }

std::string Advice(const Error& err) { return windowsAdvice(err); }

}  // namespace serial
