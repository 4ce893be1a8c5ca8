// quorvel-report's platform seam: what a path is, a folder's entries, reading
// a file a block at a time and writing the tables. Paths are UTF-8 text; on
// Windows they become UTF-16 for the system, so "касса 5.log" opens whatever
// the code page. files_posix.cpp and files_windows.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report::files {

enum class kind { missing, file, folder, other };

// What a path names, links followed; why holds the reason when it can't be
// told (missing, or the system's error).
kind what(const std::string& path, std::string& why);

struct entry {
  std::string name;
  kind what;
};
// The entries of a folder, without "." and "..", in no particular order. A
// link to a folder is a folder; a Windows junction is left out, so a walk
// can't go round in a circle there.
std::expected<std::vector<entry>, std::string> list(const std::string& folder);

// Something that names one file or folder however it is reached (through
// links, or by two spellings of its name), so a walk reads each file and
// walks each folder once: device and inode on POSIX, volume serial number and
// file index on Windows. Empty when it can't be told (the path is not there).
std::string identity(const std::string& path);

// Why a table must not be written to a path that is there: it is a link
// of some kind (a symbolic link, a hard link to a file with other names, a
// Windows junction or reparse point), so writing it would write whatever
// it leads to. Empty when the path is not there or is a plain file with
// one name.
std::string linkProblem(const std::string& path);

// A folder's path and an entry's name joined with the system's separator.
std::string join(const std::string& folder, const std::string& name);

// The folder a path lies in, as typed: "a/b" for "a/b/x.log", "." for "x.log".
std::string folderOf(const std::string& path);

// The name the system will really open for a path, for comparing two names:
// absolute where it can be told; on Windows also with the trailing dots and
// blanks of its parts stripped, as the system strips them, and with its case
// folded, as the file system ignores it ("Two1.LOG. " is "two1.log").
std::string systemName(const std::string& path);

// A file opened for reading.
class input {
 public:
  static std::expected<input, std::string> open(const std::string& path);
  input(input&& other) noexcept : h_(other.h_) { other.h_ = -1; }
  input& operator=(input&&) = delete;
  ~input();
  // Up to cap bytes; 0 at the end.
  std::expected<std::size_t, std::string> read(char* buf, std::size_t cap);
  // The open file's identity (as identity() gives it, empty when it can't be
  // told) and its modification time in seconds since 1970, UTC: one call.
  struct facts {
    std::string identity;
    std::optional<std::int64_t> modified;
    std::int64_t nanos = 0;  // the fraction of the second, as precise as the file system keeps it
  };
  facts about() const;

 private:
  explicit input(std::intptr_t h) : h_(h) {}
  std::intptr_t h_;
};

// A table being written: into a new file beside the path, renamed onto the
// path when all of it is written, so a run that fails leaves the old table
// whole and a reader never sees half of one. A path that is there and is
// no plain file (a device, /dev/stdout) is written as it is.
class output {
 public:
  output() = default;
  output(const output&) = delete;
  output& operator=(const output&) = delete;
  ~output();
  // Creates the file beside the path; false (and why) when that fails.
  bool create(const std::string& path, std::string& why);
  // Gathered and written in pieces of 64 KiB: a table of thousands of rows
  // takes a few system calls.
  void write(std::string_view text) {
    buf_.append(text);
    if (buf_.size() >= (64u << 10)) flush();
  }
  // Writes what is buffered, closes and puts the file in place; false when
  // anything failed (then the path is left as it was).
  bool close();
  // Leaves the path as it was: the file beside it is removed.
  void discard();

 private:
  void flush();
  std::string path_, temp_;  // temp_ empty: written in place
  std::intptr_t h_ = -1;
  std::string buf_;
  bool failed_ = false;
};

}  // namespace report::files
