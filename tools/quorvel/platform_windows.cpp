// Windows side of the platform seam. A console gets UTF-16 through the
// console API, so Cyrillic shows right under any code page; a redirected
// stream gets the UTF-8 bytes unchanged (never through the C runtime's text
// mode, which would turn LF into CR LF).
#include <windows.h>

#include "platform.h"
#include "utf16.h"

namespace quorvel::platform {

namespace {

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

void writeAll(HANDLE h, std::string_view text) {
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  if (isConsole(h)) {
    auto wide = serial::toUtf16(text, true);
    if (!wide) return;
    const wchar_t* p = reinterpret_cast<const wchar_t*>(wide->data());
    std::size_t left = wide->size();
    while (left > 0) {
      DWORD chunk = static_cast<DWORD>(left > 8192 ? 8192 : left), done = 0;
      if (!WriteConsoleW(h, p, chunk, &done, nullptr) || done == 0) return;
      p += done;
      left -= done;
    }
    return;
  }
  while (!text.empty()) {
    DWORD chunk = static_cast<DWORD>(text.size() > (1u << 30) ? (1u << 30) : text.size()), done = 0;
    if (!WriteFile(h, text.data(), chunk, &done, nullptr) || done == 0) return;
    text.remove_prefix(done);
  }
}

// A high surrogate read at the very end of one console read waits here for
// its partner from the next.
char16_t heldSurrogate = 0;
// UTF-8 converted from the console but not yet handed out.
std::string consoleAhead;

std::size_t readConsole(HANDLE h, char* buf, std::size_t cap) {
  while (consoleAhead.empty()) {
    wchar_t wide[1024];
    DWORD got = 0;
    if (!ReadConsoleW(h, wide, 1024, &got, nullptr) || got == 0) return 0;
    std::u16string units;
    if (heldSurrogate) units += heldSurrogate, heldSurrogate = 0;
    units.append(reinterpret_cast<const char16_t*>(wide), got);
    if (units.back() >= 0xD800 && units.back() <= 0xDBFF) {
      heldSurrogate = units.back();
      units.pop_back();
    }
    // NUL units would stop the decoder early; a typed NUL can't be sent anyway.
    std::erase(units, u'\0');
    consoleAhead = serial::fromUtf16(units.data(), units.size());
  }
  std::size_t n = consoleAhead.size() < cap ? consoleAhead.size() : cap;
  consoleAhead.copy(buf, n);
  consoleAhead.erase(0, n);
  return n;
}

}  // namespace

namespace {

// Held by the program's thread while a message line goes out. Ctrl+C and the
// other console events arrive on a thread of their own, whose default
// handler ends the process at once; this handler runs first and waits for
// the line, never letting go, so no new line starts before the end. A
// critical section, which every Windows has (slim locks came with Vista).
CRITICAL_SECTION lineLock;

BOOL WINAPI awaitLine(DWORD) {
  EnterCriticalSection(&lineLock);
  return FALSE;  // on to the default handler
}

}  // namespace

void init() {
  InitializeCriticalSection(&lineLock);
  SetConsoleCtrlHandler(awaitLine, TRUE);
}

void holdInterrupts() { EnterCriticalSection(&lineLock); }
void releaseInterrupts() { LeaveCriticalSection(&lineLock); }

void writeOut(std::string_view text) { writeAll(GetStdHandle(STD_OUTPUT_HANDLE), text); }
void writeErr(std::string_view text) { writeAll(GetStdHandle(STD_ERROR_HANDLE), text); }

std::size_t readIn(char* buf, std::size_t cap) {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return 0;
  if (isConsole(h)) return readConsole(h, buf, cap);
  DWORD got = 0;
  // End of a pipe shows as success with no bytes or as ERROR_BROKEN_PIPE.
  if (!ReadFile(h, buf, static_cast<DWORD>(cap), &got, nullptr)) return 0;
  return got;
}

std::expected<File, serial::Error> createFile(const std::string& name) {
  auto wide = serial::toUtf16(name);
  if (!wide) return std::unexpected(serial::Error::System(ERROR_INVALID_NAME));
  HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(wide->c_str()), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(serial::Error::System(static_cast<long>(GetLastError())));
  return reinterpret_cast<File>(h);
}

void writeFile(File f, std::string_view text) { writeAll(reinterpret_cast<HANDLE>(f), text); }

void closeFile(File f) { CloseHandle(reinterpret_cast<HANDLE>(f)); }

}  // namespace quorvel::platform
