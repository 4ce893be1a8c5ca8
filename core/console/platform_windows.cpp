// Windows side of the platform seam. A console gets UTF-16 through the
// console API, so Cyrillic shows right under any code page; a redirected
// stream gets the UTF-8 bytes unchanged (never through the C runtime's text
// mode, which would turn LF into CR LF).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"
#include "system_function.h"
#include "text.h"
#include "windows_exit.h"
#include "windows_files.h"

namespace console::platform {

namespace {

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

// 0 when all of text went out, else the Windows error code of the failure.
DWORD writeAll(HANDLE h, std::string_view text) {
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return ERROR_INVALID_HANDLE;
  if (isConsole(h)) {
    auto wide = text::toUtf16(text, true);
    if (!wide) return ERROR_NO_UNICODE_TRANSLATION;
    const wchar_t* p = reinterpret_cast<const wchar_t*>(wide->data());
    std::size_t left = wide->size();
    while (left > 0) {
      DWORD chunk = static_cast<DWORD>(left > 8192 ? 8192 : left), done = 0;
      if (!WriteConsoleW(h, p, chunk, &done, nullptr)) return GetLastError();
      if (done == 0) return ERROR_WRITE_FAULT;
      p += done;
      left -= done;
    }
    return 0;
  }
  while (!text.empty()) {
    DWORD chunk = static_cast<DWORD>(text.size() > (1u << 30) ? (1u << 30) : text.size()), done = 0;
    if (!WriteFile(h, text.data(), chunk, &done, nullptr)) return GetLastError();
    if (done == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(done);
  }
  return 0;
}

// The console is gone (its window closed) while the program reads it: the
// run ends as the console's close event ends it (awaitLine below, then the
// system's default handler), at once; Windows releases the port.
[[noreturn]] void endAsClosed() {
  serial::ReleaseOpenPorts();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

std::size_t readConsole(HANDLE h, consoleInput& kept, char* buf, std::size_t cap) {
  if (kept.ahead.empty() && kept.ended) {
    kept.ended = false;
    return 0;
  }
  while (kept.ahead.empty()) {
    wchar_t wide[1024];
    DWORD got = 0;
    if (!ReadConsoleW(h, wide, 1024, &got, nullptr)) endAsClosed();
    if (got == 0) return 0;
    std::u16string units;
    if (kept.heldSurrogate) units += kept.heldSurrogate, kept.heldSurrogate = 0;
    units.append(reinterpret_cast<const char16_t*>(wide), got);
    if (units.back() >= 0xD800 && units.back() <= 0xDBFF) {
      kept.heldSurrogate = units.back();
      units.pop_back();
    }
    // Ctrl+Z ends the input there, as cmd and the C runtime take it; the
    // rest of its line (the Enter that sent it) goes with it.
    if (auto z = units.find(u'\x1A'); z != std::u16string::npos) {
      units.resize(z);
      kept.heldSurrogate = 0;
      kept.ended = true;
    }
    // NUL units would stop the decoder early; a typed NUL can't be sent anyway.
    std::erase(units, u'\0');
    kept.ahead = text::fromUtf16(units.data(), units.size());
    if (kept.ahead.empty() && kept.ended) {
      kept.ended = false;
      return 0;
    }
  }
  std::size_t n = kept.ahead.size() < cap ? kept.ahead.size() : cap;
  kept.ahead.copy(buf, n);
  kept.ahead.erase(0, n);
  return n;
}

}  // namespace

namespace {

// Ctrl+C and the other console events arrive on a thread of their own, whose
// default handler ends the process at once. This handler runs first: it
// marks the run as ending, so no new message line starts, and waits for a
// line on its way to be in the log and on the console, but not beyond a
// second, so a stalled reader of standard output can't keep the program
// alive. Plain interlocked flags: they work on every Windows the program runs
// on, and the handler never waits for a lock the stalled thread holds.
volatile LONG lineOut = 0;
volatile LONG ending = 0;
constexpr DWORD lineGraceMs = 1000;

BOOL WINAPI awaitLine(DWORD event) {
  InterlockedExchange(&ending, 1);
  const DWORD start = GetTickCount();
  while (InterlockedCompareExchange(&lineOut, 0, 0) != 0 && GetTickCount() - start < lineGraceMs) Sleep(10);
  serial::ReleaseOpenPorts();  // the port's old settings back before the process ends
  // Ctrl+C and Ctrl+Break end the run here with the code Windows' own
  // handler gives them: a console whose default handler ends the process
  // with 0 (Wine's) would otherwise report an interrupted run as done.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;  // on to the default handler (a closed window, logoff, shutdown)
}

}  // namespace

void init() { SetConsoleCtrlHandler(awaitLine, TRUE); }

void holdInterrupts() {
  InterlockedExchange(&lineOut, 1);
  if (InterlockedCompareExchange(&ending, 0, 0) != 0) {
    // The run is ending: this line never starts, and the process ends
    // around this thread.
    InterlockedExchange(&lineOut, 0);
    for (;;) Sleep(INFINITE);
  }
}

void releaseInterrupts() { InterlockedExchange(&lineOut, 0); }

void writeOut(std::string_view text) { writeAll(GetStdHandle(STD_OUTPUT_HANDLE), text); }
void writeErr(std::string_view text) { writeAll(GetStdHandle(STD_ERROR_HANDLE), text); }

typeAhead discardTypedInput(consoleInput& kept) {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (!isConsole(h)) return typeAhead::untouched;
  // Text read from the console and not handed out, or a key typed and not
  // yet read. The console's input also holds key releases, Shift alone,
  // focus and mouse events: none of them is typing.
  bool typed = !kept.ahead.empty() || kept.heldSurrogate != 0 || kept.ended;
  INPUT_RECORD waiting[256];
  DWORD n = 0;
  if (!typed && PeekConsoleInputW(h, waiting, 256, &n)) {
    for (DWORD i = 0; i < n && !typed; ++i) {
      const auto& e = waiting[i];
      typed =
          e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown && e.Event.KeyEvent.uChar.UnicodeChar != 0;
    }
  }
  FlushConsoleInputBuffer(h);
  kept = {};
  return typed ? typeAhead::dropped : typeAhead::nothingTyped;
}

std::size_t readIn(consoleInput& kept, char* buf, std::size_t cap) {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return 0;
  if (isConsole(h)) return readConsole(h, kept, buf, cap);
  DWORD got = 0;
  // End of a pipe shows as success with no bytes or as ERROR_BROKEN_PIPE.
  if (!ReadFile(h, buf, static_cast<DWORD>(cap), &got, nullptr)) return 0;
  return got;
}

fileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

namespace {

std::expected<fileId, DWORD> identifyPath(const wchar_t* path, bool followLinks) {
  // Backup semantics: a folder opens too.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok) return std::unexpected(err);
  return idOf(info);
}

}  // namespace

std::expected<fileId, DWORD> identify(const std::string& name, bool followLinks) {
  auto wide = text::toUtf16(name);
  if (!wide) return std::unexpected(static_cast<DWORD>(ERROR_INVALID_NAME));
  return identifyPath(reinterpret_cast<const wchar_t*>(wide->c_str()), followLinks);
}

namespace {

// A run marks the log it holds with a named mutex made from the file's
// identity, so a second run refused the file by a sharing violation can
// tell another quorvel from any other program (a spreadsheet, a viewer)
// holding it. The mark lives as long as the process.
std::wstring holderMark(const fileId& id) {
  std::wstring name = L"quorvel.log ";
  auto hex = [&name](std::uint64_t v, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
      name += L"0123456789ABCDEF"[(v >> shift) & 0xF];
  };
  hex(id.volume, 8);
  name += L'-';
  hex(id.index, 16);
  return name;
}

void markHeld(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return;
  // Never closed: the system drops it when the process ends. A mark that
  // can't be made only costs a second run the quorvel wording.
  CreateMutexW(nullptr, FALSE, holderMark(idOf(info)).c_str());
}

bool heldByQuorvel(const std::string& name) {
  auto id = identify(name, false);
  if (!id) return false;
  HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, holderMark(*id).c_str());
  // Access denied: the mark is there, made by another user's run.
  if (!mark) return GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(mark);
  return true;
}

}  // namespace

std::expected<File, serial::Error> createFile(const std::string& name) {
  auto wide = text::toUtf16(name);
  if (!wide) return std::unexpected(serial::Error::System(ERROR_INVALID_NAME));
  const wchar_t* path = reinterpret_cast<const wchar_t*>(wide->c_str());
  // A folder or a link is refused by name first: opening a folder would only
  // say "access denied".
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return std::unexpected(serial::Error::Text(refused::link));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return std::unexpected(serial::Error::Text(refused::folder));
  // Others may read the log while the run writes it (Notepad), but not write
  // it: a second run gets a sharing violation. A link is opened as itself,
  // not followed, and refused below; the file is emptied only after that.
  HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // Someone keeps it open for writing: another run of quorvel in this
    // folder is said in the same words as on other systems, any other
    // program in the system's.
    if (err == ERROR_SHARING_VIOLATION && heldByQuorvel(name))
      return std::unexpected(serial::Error::Text(refused::taken));
    return std::unexpected(serial::Error::System(static_cast<long>(err)));
  }
  auto fail = [h](serial::Error e) {
    CloseHandle(h);
    return std::unexpected(std::move(e));
  };
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info))
    return fail(serial::Error::System(static_cast<long>(GetLastError())));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return fail(serial::Error::Text(refused::link));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return fail(serial::Error::Text(refused::folder));
  // Emptying it would empty the file under its other name too.
  if (info.nNumberOfLinks > 1) return fail(serial::Error::Text(refused::hardLink));
  if (GetFileType(h) != FILE_TYPE_DISK) return fail(serial::Error::Text(refused::notAFile));
  markHeld(h);
  return reinterpret_cast<File>(h);
}

std::optional<serial::Error> emptyFile(File f) { return cutFile(f, 0); }

std::optional<serial::Error> cutFile(File f, std::uint64_t size) {
  HANDLE h = reinterpret_cast<HANDLE>(f);
  LONG high = static_cast<LONG>(size >> 32);
  // INVALID_SET_FILE_POINTER is also a valid low part: only the last error
  // tells a failure.
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(h, static_cast<LONG>(size & 0xFFFFFFFFu), &high, FILE_BEGIN);
  if ((low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) || !SetEndOfFile(h))
    return serial::Error::System(static_cast<long>(GetLastError()));
  return std::nullopt;
}

std::expected<std::size_t, serial::Error> readFileAt(File f, std::uint64_t offset, char* buf,
                                                     std::size_t cap) {
  // A synchronous handle reads at the offset given here (and moves its file
  // pointer, which emptyFile sets back to the start).
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(cap > (1u << 20) ? (1u << 20) : cap);
  if (!ReadFile(reinterpret_cast<HANDLE>(f), buf, want, &got, &at)) {
    const DWORD err = GetLastError();
    if (err == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(serial::Error::System(static_cast<long>(err)));
  }
  return got;
}

std::expected<std::optional<File>, serial::Error> createNewFile(const std::string& name) {
  auto wide = text::toUtf16(name);
  if (!wide) return std::unexpected(serial::Error::System(ERROR_INVALID_NAME));
  HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(wide->c_str()), GENERIC_WRITE, FILE_SHARE_READ,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return std::optional<File>();
    return std::unexpected(serial::Error::System(static_cast<long>(err)));
  }
  return std::optional<File>(reinterpret_cast<File>(h));
}

void removeFile(const std::string& name) {
  if (auto wide = text::toUtf16(name)) DeleteFileW(reinterpret_cast<const wchar_t*>(wide->c_str()));
}

std::optional<stamp> modifiedAt(File f) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILETIME local{};
  SYSTEMTIME t{};
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(f), &info) ||
      !FileTimeToLocalFileTime(&info.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &t))
    return std::nullopt;
  return stamp{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

std::optional<serial::Error> writeFile(File f, std::string_view text) {
  if (DWORD err = writeAll(reinterpret_cast<HANDLE>(f), text))
    return serial::Error::System(static_cast<long>(err));
  return std::nullopt;
}

void closeFile(File f) { CloseHandle(reinterpret_cast<HANDLE>(f)); }

bool fileGone(File f) {
  // Windows deletes no file this run holds (it shares no delete access);
  // under Wine a Unix program can, and the file then shows no link.
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(reinterpret_cast<HANDLE>(f), &info) && info.nNumberOfLinks == 0;
}

consoleFacts aboutConsole() {
  consoleFacts facts{.interactive = isConsole(GetStdHandle(STD_INPUT_HANDLE)) &&
                                    isConsole(GetStdHandle(STD_ERROR_HANDLE))};
  DWORD ids[2];
  if (DWORD n = GetConsoleProcessList(ids, 2); n != 0) facts.processes = static_cast<unsigned>(n);
  return facts;
}

workingFolder whereIsWorkingFolder() {
  // Long paths reach 32767 characters; a longer one can't be named.
  std::vector<wchar_t> program(32768), working(32768);
  DWORD m = GetCurrentDirectoryW(static_cast<DWORD>(working.size()), working.data());
  if (m >= working.size()) return {.where = workingFolder::kind::unnamed};
  if (m == 0) return {};
  const workingFolder elsewhere{
      .where = workingFolder::kind::named,
      .path = text::fromUtf16(reinterpret_cast<const char16_t*>(working.data()), m)};
  DWORD n = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
  if (n == 0 || n >= program.size()) return {};
  std::wstring folder(program.data(), n);
  auto backslash = folder.find_last_of(L"\\/");
  if (backslash == std::wstring::npos) return {};
  folder.resize(backslash + 1);
  auto programId = identifyPath(folder.c_str(), true);
  auto workingId = identifyPath(working.data(), true);
  if (!programId || !workingId) return {};
  if (*programId == *workingId) return {};
  return elsewhere;
}

std::optional<moved> movedFrom(File f, const std::string& name) {
  BY_HANDLE_FILE_INFORMATION open{};
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(f), &open)) return std::nullopt;
  auto named = identify(name, false);
  if (!named && named.error() != ERROR_FILE_NOT_FOUND && named.error() != ERROR_PATH_NOT_FOUND)
    return std::nullopt;  // the name can't be looked at: no telling
  if (named && *named == idOf(open)) return std::nullopt;
  moved m;
  // Vista and later name an open file's present place; XP can't, and then
  // only the move itself is said.
  static const HMODULE kernel32 = serial::systemModule(L"kernel32.dll");
  static const auto finalPath = SYSTEM_FUNCTION(kernel32, GetFinalPathNameByHandleW);
  if (!finalPath) return m;
  std::vector<wchar_t> path(32768);
  DWORD got = finalPath(reinterpret_cast<HANDLE>(f), path.data(), static_cast<DWORD>(path.size()),
                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (got == 0 || got >= path.size()) return m;
  std::wstring p(path.data(), got);
  // The system's long-path prefix is no part of the name a person reads.
  if (p.starts_with(L"\\\\?\\UNC\\")) p = L"\\" + p.substr(7);
  else if (p.starts_with(L"\\\\?\\")) p = p.substr(4);
  std::string to = text::fromUtf16(reinterpret_cast<const char16_t*>(p.data()), p.size());
  // Believed only when the name it gives leads to this very file: a name
  // kept from the open (Wine's, after a rename from outside) would send the
  // technician to a file that is not there.
  auto there = identify(to, false);
  if (there && *there == idOf(open)) m.to = std::move(to);
  return m;
}

}  // namespace console::platform
