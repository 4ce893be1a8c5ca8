// POSIX side of quorvel-report's file seam.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "failure.h"
#include "files.h"

namespace report::files {

namespace {

std::string systemText(int code) { return failure::SystemMessage(code); }

// stat follows links, so a link reports its target. Devices, FIFOs and sockets all come out as
// other.
kind kindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return kind::file;
  if (S_ISDIR(st.st_mode)) return kind::folder;
  return kind::other;
}

// Decimal "device:inode": two paths give the same text only for the same file on the same device.
std::string idOf(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

kind what(const std::string& path, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    why = systemText(errno);
    // ENOTDIR counts as missing: a part of the path is a file, so nothing can be there. Other
    // failures, such as permission, give other.
    return errno == ENOENT || errno == ENOTDIR ? kind::missing : kind::other;
  }
  return kindOf(st);
}

std::expected<std::vector<entry>, std::string> list(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return std::unexpected(systemText(errno));
  std::vector<entry> out;
  while (auto* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    kind k = kind::other;
    // Regular files and folders are taken from d_type without a system call.
    if (e->d_type == DT_REG) {
      k = kind::file;
    } else if (e->d_type == DT_DIR) {
      k = kind::folder;
    } else {  // a link, or a file system that does not say: ask
      struct stat st {};
      // Resolved relative to the open folder with links followed (flags 0), so a link to a folder
      // is a folder. When fstatat fails, as for a broken link, the entry stays other.
      if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) k = kindOf(st);
    }
    out.push_back({std::move(name), k});
  }
  ::closedir(d);
  return out;
}

std::string identity(const std::string& path) {
  struct stat st {};
  // A path that can't be stat'ed gives empty text, the "can't be told" value.
  if (::stat(path.c_str(), &st) != 0) return {};
  return idOf(st);
}

std::string linkProblem(const std::string& path) {
  struct stat st {};
  // lstat does not follow the last link, so a symbolic link is seen as itself. A missing path is
  // no problem.
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) return "это символическая ссылка";
  // The link count is checked only on regular files, since folders always have more than one name.
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) return "у этого файла есть другие имена (жёсткая ссылка)";
  return {};
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;  // the current folder: names as they are
  if (folder.empty() || folder.ends_with('/')) return folder + name;
  // join("a", "x") and join("a/", "x") both give "a/x"; join("", "x") gives "x".
  return folder + "/" + name;
}

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  // "/x.log" gives "/", not an empty folder; "x.log" gives ".".
  return path.substr(0, slash);
}

std::string systemName(const std::string& path) {
  // The folder resolved (links, "..", the current folder), the name as it is:
  // the file itself may not be there yet.
  std::string folder = folderOf(path);
  // The part after the last slash, or the whole path when there is none.
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  // With nullptr, realpath allocates the result, which is freed below. A folder that can't be
  // resolved leaves the path as typed.
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return path;
  std::string full = real;
  ::free(real);
  // The root resolves to "/", which already ends in a slash, so no second one is added.
  return full.ends_with('/') ? full + name : full + "/" + name;
}

std::expected<input, std::string> input::open(const std::string& path) {
  // O_NOCTTY keeps a terminal path from becoming the controlling terminal; O_CLOEXEC keeps the
  // descriptor out of child processes.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(systemText(errno));
  return input(fd);
}

input::~input() {
  if (h_ >= 0) ::close(static_cast<int>(h_));
}

std::expected<std::size_t, std::string> input::read(char* buf, std::size_t cap) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(h_), buf, cap);
    if (n >= 0) return static_cast<std::size_t>(n);
    // A read broken by a signal is retried; only other errors are reported.
    if (errno != EINTR) return std::unexpected(systemText(errno));
  }
}

input::facts input::about() const {
  struct stat st {};
  // On failure the facts are empty: no identity and no modification time.
  if (::fstat(static_cast<int>(h_), &st) != 0) return {};
  return {idOf(st), static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool output::create(const std::string& path, std::string& why) {
  path_ = path;
  struct stat st {};
  // Only a path that exists and is not a regular file is written in place; a missing path or a
  // plain file goes through a temporary name.
  bool inPlace = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  int fd = -1;
  if (inPlace) {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  } else {
    // A new name beside the path, never one that is there (O_EXCL), and
    // never one ending in .log.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      // For example "t.csv.4123-0.tmp". The .tmp ending keeps it from ending in .log, and the
      // process id keeps two runs apart.
      temp_ = path + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
      fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      // Only a name already taken moves on to the next attempt; any other error stops the loop,
      // and errno then holds it.
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) {
    why = systemText(errno);
    // Nothing was created, so there is nothing for discard or close to remove.
    temp_.clear();
    return false;
  }
  h_ = fd;
  return true;
}

void output::discard() {
  if (h_ >= 0) ::close(static_cast<int>(h_));
  h_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());  // nothing of ours is left beside the path
  temp_.clear();
  // Marks the table as failed, so a later close reports false.
  failed_ = true;
}

output::~output() {
  if (h_ >= 0) discard();  // a table not closed on purpose is not put in place
}

void output::flush() {
  std::string_view left = buf_;
  // Stops at the first failure; whatever is left is dropped by the clear below, and close reports
  // it.
  while (!left.empty() && !failed_ && h_ >= 0) {
    ssize_t n = ::write(static_cast<int>(h_), left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop can't spin.
    if (n <= 0) failed_ = true;
    else left.remove_prefix(static_cast<std::size_t>(n));
  }
  buf_.clear();
}

bool output::close() {
  if (h_ < 0) return !failed_;
  flush();
  // Only a temporary file is synced, so its bytes are on disk before it replaces the old table. A
  // device written in place is not.
  if (!temp_.empty() && ::fsync(static_cast<int>(h_)) != 0) failed_ = true;
  if (::close(static_cast<int>(h_)) != 0) failed_ = true;
  h_ = -1;
  if (temp_.empty()) return !failed_;
  // The temporary file lies in the same folder, so rename replaces the path in one step.
  if (failed_ || ::rename(temp_.c_str(), path_.c_str()) != 0) {
    failed_ = true;
    ::unlink(temp_.c_str());  // the old table stays whole
  }
  temp_.clear();
  return !failed_;
}

}  // namespace report::files
