// The serial port on Windows: CreateFileW on \\.\COMn, the line set through
// a DCB and COMMTIMEOUTS, synchronous ReadFile/WriteFile.
//
// SetCommState, SetCommTimeouts, GetCommState, GetCommTimeouts, PurgeComm,
// EscapeCommFunction and ClearCommError are looked up in kernel32.dll by
// name at their first call and kept. Should one of them be missing, the
// setters fail as ERROR_PROC_NOT_FOUND (so Open reports "SetCommState:
// ..."), the others are skipped like any failure of theirs.
//
// The settings and time-outs a port had before Open are read first and put
// back before its handle is closed, also by ReleaseOpenPorts when the run
// ends on a console event: a register program that relies on the speed set
// in the Device Manager finds the port as it was.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "advice.h"
#include "read_window.h"
#include "serial.h"
#include "system_function.h"
#include "text.h"
#include "timing.h"
#include "win32_records.h"
#include "windows_exit.h"

namespace serial {

namespace {

constexpr DWORD purgeBoth = PURGE_TXCLEAR | PURGE_RXCLEAR;  // 12
constexpr DWORD readChunk = 256;
// A ReadFile that came back empty long before its time-out (a driver that
// does not wait) is followed by this pause, never past the deadline, so an
// idle window can't spin.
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

bool getCommState(HANDLE h, DCB& out) {
  static const auto fn = SYSTEM_FUNCTION(kernel32(), GetCommState);
  out = DCB{};
  out.DCBlength = sizeof(DCB);
  return fn && fn(h, &out);
}

bool getCommTimeouts(HANDLE h, COMMTIMEOUTS& out) {
  static const auto fn = SYSTEM_FUNCTION(kernel32(), GetCommTimeouts);
  out = COMMTIMEOUTS{};
  return fn && fn(h, &out);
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
// Nothing when it is, when the function is missing, or when the call fails
// for a reason that does not mean the device is gone.
std::optional<Error> commGone(HANDLE h) {
  static const auto fn = SYSTEM_FUNCTION(kernel32(), ClearCommError);
  DWORD errors = 0;
  if (!fn || fn(h, &errors, nullptr)) return std::nullopt;
  const auto code = static_cast<long>(::GetLastError());
  if (!deviceGone(code)) return std::nullopt;
  return Error::System(code);
}

// The ports Open has handed out and Close not yet released, with what each
// had before Open. A slot is free while its handle is 0; ReleaseOpenPorts
// reads the slots from the console event's thread, so a slot's record is
// written before its handle is published.
struct openLine {
  std::atomic<std::intptr_t> h{0};
  DCB state{};
  COMMTIMEOUTS timeouts{};
  bool haveState = false, haveTimeouts = false;
};
openLine openLines[16];

void remember(HANDLE h) {
  for (auto& l : openLines) {
    std::intptr_t expected = 0;
    // -1 claims the slot while its record is filled in.
    if (!l.h.compare_exchange_strong(expected, -1)) continue;
    l.haveState = getCommState(h, l.state);
    l.haveTimeouts = getCommTimeouts(h, l.timeouts);
    l.h.store(reinterpret_cast<std::intptr_t>(h));
    return;
  }
}

void putBack(HANDLE h, openLine& l) {
  if (l.haveState) {
    dcb before;
    static_assert(sizeof before == sizeof l.state);
    std::memcpy(&before, &l.state, sizeof before);
    setCommState(h, before);  // a port that refuses keeps quorvel's line; nothing more to do
  }
  if (l.haveTimeouts) {
    commTimeouts before;
    static_assert(sizeof before == sizeof l.timeouts);
    std::memcpy(&before, &l.timeouts, sizeof before);
    setCommTimeouts(h, before);
  }
}

// Puts the port's old settings back and frees its slot, when it has one.
void forget(HANDLE h) {
  const auto key = reinterpret_cast<std::intptr_t>(h);
  for (auto& l : openLines) {
    std::intptr_t expected = key;
    if (!l.h.compare_exchange_strong(expected, -1)) continue;
    putBack(h, l);
    l.h.store(0);
    return;
  }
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

// Every read waits the line's whole time-out while the window has that
// much left; the last ones wait only what is left, so the window ends on
// its deadline and not up to a time-out later. The shortened time-out is
// set only when needed and the line's own put back when the window ends.
Received Port::Receive(std::chrono::milliseconds window, std::size_t keep) {
  if (window <= std::chrono::milliseconds::zero() || h == 0) return {};
  const HANDLE handle = asHandle(h);
  const auto deadline = timing::deadline(window);
  Received got;
  std::array<std::uint8_t, readChunk> buf;
  std::uint32_t total = lineTimeouts.ReadTotalConstant;  // what the line is set to now
  for (;;) {
    const auto now = timing::Clock::now();
    if (now >= deadline) break;
    const std::uint32_t wanted = readTotalFor(deadline - now, lineTimeouts.ReadTotalConstant);
    if (wanted != total) {
      commTimeouts shorter = lineTimeouts;
      shorter.ReadTotalConstant = wanted;
      // Refused: the read waits the line's time-out, late but harmless.
      if (setCommTimeouts(handle, shorter)) total = wanted;
    }
    DWORD n = 0;
    if (!::ReadFile(handle, buf.data(), readChunk, &n, nullptr)) {
      // A pulled adapter: ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND and the like.
      got.err = Error::System(static_cast<long>(::GetLastError()));
      break;
    }
    if (n > 0) {
      keepSome(got, {buf.data(), n}, keep);
      continue;
    }
    if ((got.err = commGone(handle))) break;
    const auto waited = timing::Clock::now() - now;
    if (waited < std::chrono::milliseconds(total) / 2) {
      const auto left = std::chrono::floor<timing::Millis>(deadline - timing::Clock::now());
      timing::sleep(std::min<timing::Millis>(idlePause, left));
    }
  }
  if (total != lineTimeouts.ReadTotalConstant) setCommTimeouts(handle, lineTimeouts);
  return got;
}

std::optional<Error> Port::Close() {
  if (h == 0) return std::nullopt;
  HANDLE handle = asHandle(h);
  h = 0;
  forget(handle);
  if (!::CloseHandle(handle)) return Error::System(::GetLastError());
  return std::nullopt;
}

std::expected<Port, Error> Open(const std::string& name, std::int64_t speed) {
  auto port = openDevice(name, GENERIC_READ | GENERIC_WRITE);
  if (!port) return port;
  HANDLE h = asHandle(port->h);
  // What the port had before: Close puts it back.
  remember(h);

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

void ReleaseOpenPorts() noexcept {
  for (auto& l : openLines) {
    std::intptr_t h = l.h.load();
    if (h <= 0 || !l.h.compare_exchange_strong(h, -1)) continue;
    // Only the settings go back: the handle stays with its Port (Windows
    // closes it as the process ends), so no handle is closed twice. The
    // slot stays taken: the run is ending, and Close has nothing left to do.
    putBack(reinterpret_cast<HANDLE>(h), l);
  }
}

bool IsOwnTerminal(const std::string&) { return false; }

advice Advice(const Error& err) { return windowsAdvice(err); }

}  // namespace serial
