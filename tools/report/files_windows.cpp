// Windows side of quorvel-report's file seam: the wide-character file calls
// every Windows since XP has, so Cyrillic names open under any code page.
#include <windows.h>

#include "failure.h"
#include "files.h"
#include "text.h"
#include "windows_files.h"

namespace report::files {

namespace {

// The text of the calling thread's last system error.
std::string lastError() { return failure::SystemMessage(static_cast<long>(GetLastError())); }

std::wstring wide(const std::string& path) {
  auto w = text::toUtf16(path);
  // When toUtf16 gives nothing, the wide name is empty and the calls below act on an empty name.
  if (!w) return {};
  return std::wstring(reinterpret_cast<const wchar_t*>(w->data()), w->size());
}

std::string narrow(const wchar_t* w) {
  // Counts up to the terminating zero.
  std::size_t n = 0;
  while (w[n]) ++n;
  return text::fromUtf16(reinterpret_cast<const char16_t*>(w), n);
}

// h_ keeps a HANDLE as an integer; INVALID_HANDLE_VALUE is -1, so -1 means no handle here.
HANDLE handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// "volume:index", the same shape as the POSIX "device:inode".
std::string idText(const console::platform::fileId& id) {
  return std::to_string(id.volume) + ":" + std::to_string(id.index);
}

// The text with its case folded as the file system folds it: by the
// system's own table, so Cyrillic names compare as Windows compares them.
std::wstring folded(const std::wstring& w) {
  if (w.empty()) return w;
  std::wstring out(w.size(), L'\0');
  // The output has the input's length; a failed mapping returns the text unfolded.
  int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, w.data(), static_cast<int>(w.size()), out.data(),
                       static_cast<int>(out.size()));
  if (n <= 0) return w;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

kind what(const std::string& path, std::string& why) {
  DWORD a = GetFileAttributesW(wide(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    DWORD e = GetLastError();
    why = failure::SystemMessage(static_cast<long>(e));
    // ERROR_INVALID_NAME counts as missing: nothing can be there under a name the system refuses.
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME ? kind::missing
                                                                                             : kind::other;
  }
  if (a & FILE_ATTRIBUTE_DIRECTORY) return kind::folder;
  // Folders are tested first, so a folder is a folder whatever other attributes it has.
  if (a & FILE_ATTRIBUTE_DEVICE) return kind::other;
  return kind::file;
}

std::expected<std::vector<entry>, std::string> list(const std::string& folder) {
  // join(".", "*") gives plain "*", which lists the current folder.
  std::wstring pattern = wide(join(folder, "*"));
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    // No match at all is an empty folder, not an error.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<entry>{};
    return std::unexpected(lastError());
  }
  std::vector<entry> out;
  do {
    std::string name = narrow(fd.cFileName);
    // continue in a do-while jumps to the condition, so FindNextFileW still runs for the skipped
    // names.
    if (name == "." || name == "..") continue;
    bool folderEntry = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // Folder reparse points are skipped. Every other entry is reported as a file from the find
    // data alone.
    if (folderEntry && (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;  // junctions
    out.push_back({std::move(name), folderEntry ? kind::folder : kind::file});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

std::string identity(const std::string& path) {
  auto id = console::platform::identify(path, true);
  // Empty when identify gives nothing.
  return id ? idText(*id) : std::string();
}

std::string linkProblem(const std::string& path) {
  std::wstring w = wide(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return {};
  // Any reparse point counts, whether on a folder or a file.
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return "это ссылка (точка повторного анализа)";
  // A folder is not checked for other names.
  if (a & FILE_ATTRIBUTE_DIRECTORY) return {};
  // Opened for attributes only and with full sharing, so it does not block other programs. Without
  // FILE_FLAG_BACKUP_SEMANTICS this opens only files, which is all that reaches here.
  HANDLE h =
      CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  // A file that can't be opened is reported as no problem.
  if (h == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  bool many = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1;
  CloseHandle(h);
  return many ? "у этого файла есть другие имена (жёсткая ссылка)" : std::string();
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;  // the current folder: names as they are
  if (folder.empty() || folder.ends_with('\\') || folder.ends_with('/') || folder.ends_with(':'))
    return folder + name;
  // join("a", "x") gives "a\x"; join("C:", "x") gives "C:x", relative to drive C's current folder.
  return folder + "\\" + name;
}

std::string folderOf(const std::string& path) {
  auto sep = path.find_last_of("\\/:");
  if (sep == std::string::npos) return ".";
  // "C:\x.log" gives "C:\", "C:x.log" gives "C:", and "\x.log" gives "\", so the drive or root
  // keeps its separator. "a\b\x.log" gives "a\b".
  if (path[sep] == ':' || sep == 0 || (sep == 2 && path[1] == ':')) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

std::string systemName(const std::string& path) {
  // GetFullPathNameW resolves the name the way CreateFileW will: the current
  // folder, "." and "..", '/' as '\\', and the trailing dots and blanks of
  // each part dropped.
  std::wstring w = wide(path);
  // A buffer of 0 asks for the size needed, counting the terminating zero.
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  // The fallback folds ASCII letters only.
  if (n == 0) return text::lowerAscii(path);
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  // On success the second call returns the length without the zero. n >= size means the name grew
  // between the two calls.
  if (n == 0 || n >= full.size()) return text::lowerAscii(path);
  full.resize(n);
  full = folded(full);
  return text::fromUtf16(reinterpret_cast<const char16_t*>(full.data()), full.size());
}

std::expected<input, std::string> input::open(const std::string& path) {
  // FILE_SHARE_DELETE lets another program rename or delete a file while it is read.
  HANDLE h =
      CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(lastError());
  return input(reinterpret_cast<std::intptr_t>(h));
}

input::~input() {
  if (h_ != -1) CloseHandle(handle(h_));
}

std::expected<std::size_t, std::string> input::read(char* buf, std::size_t cap) {
  DWORD got = 0;
  // Capped at 1 GiB so the count fits a DWORD; the caller gets a short read, not an error.
  DWORD want = static_cast<DWORD>(cap > (1u << 30) ? (1u << 30) : cap);
  if (!ReadFile(handle(h_), buf, want, &got, nullptr)) return std::unexpected(lastError());
  // Zero bytes with success is the end of the file.
  return static_cast<std::size_t>(got);
}

input::facts input::about() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle(h_), &info)) return {};
  // 100-nanosecond steps since 1601-01-01, which is 11644473600 s before 1970.
  std::uint64_t t = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                    info.ftLastWriteTime.dwLowDateTime;
  // For example, t = 116444736000000000 gives 11644473600 s, minus the offset is 0: the first
  // second of 1970. The remainder of t in steps times 100 gives nanoseconds.
  return {idText(console::platform::idOf(info)), static_cast<std::int64_t>(t / 10000000) - 11644473600LL,
          static_cast<std::int64_t>(t % 10000000) * 100};
}

bool output::create(const std::string& path, std::string& why) {
  path_ = path;
  DWORD a = GetFileAttributesW(wide(path).c_str());
  // Only a device is written in place. Any other path that exists, a plain file included, goes
  // through a temporary name.
  bool inPlace = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DEVICE);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (inPlace) {
    h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  } else {
    // A new name beside the path, never one that is there (CREATE_NEW), and
    // never one ending in .log.
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
      // For example "t.csv.52313-0.tmp", with the tick count as the number.
      temp_ = path + "." + std::to_string(GetTickCount()) + "-" + std::to_string(attempt) + ".tmp";
      h = CreateFileW(wide(temp_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
      // Only a name already taken moves on. After 100 taken names, the error reported is
      // ERROR_FILE_EXISTS.
      if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
  }
  if (h == INVALID_HANDLE_VALUE) {
    why = lastError();
    temp_.clear();
    return false;
  }
  h_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

output::~output() {
  if (h_ != -1) discard();  // a table not closed on purpose is not put in place
}

void output::discard() {
  if (h_ != -1) CloseHandle(handle(h_));
  h_ = -1;
  if (!temp_.empty()) DeleteFileW(wide(temp_).c_str());  // nothing of ours is left beside the path
  temp_.clear();
  // Marks the table as failed, so a later close reports false.
  failed_ = true;
}

void output::flush() {
  std::string_view left = buf_;
  while (!left.empty() && !failed_ && h_ != -1) {
    DWORD done = 0;
    // A write that succeeds with zero bytes counts as failure, so the loop can't spin.
    if (!WriteFile(handle(h_), left.data(), static_cast<DWORD>(left.size()), &done, nullptr) || done == 0)
      failed_ = true;
    else left.remove_prefix(done);
  }
  buf_.clear();
}

bool output::close() {
  if (h_ == -1) return !failed_;
  flush();
  if (!CloseHandle(handle(h_))) failed_ = true;
  h_ = -1;
  if (temp_.empty()) return !failed_;
  // MOVEFILE_REPLACE_EXISTING lets the move put the new table over an old one at the path, which a
  // plain move would refuse.
  if (failed_ || !MoveFileExW(wide(temp_).c_str(), wide(path_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    failed_ = true;
    DeleteFileW(wide(temp_).c_str());  // the old table stays whole
  }
  temp_.clear();
  return !failed_;
}

}  // namespace report::files
