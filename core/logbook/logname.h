// The name a kept log gets and the reading of that name back: when quorvel
// is about to empty a quorvel.log that holds an answer, it copies it to
// "quorvel 2026-12-15 13-55-02.log" (the time the old log was last written,
// a number after it when that name is taken), and quorvel-report orders a
// register's kept copies by that stamp. Both halves of the format live here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace logbook {

// A wall-clock time as the file system's local time gives it.
struct wallTime {
  int year, month, day, hour, minute, second;
};

// "quorvel.log" with the stamp (or " прежний" when the time is not known)
// and, from the second attempt on, " (N)" before the extension; no character
// Windows forbids in a name.
std::string keptName(std::string_view name, const std::optional<wallTime>& when, int attempt);

// What a log's file name says of it, read through the renames mail clients,
// file managers and people make: " (1)" or "(1)" added (a name taken),
// "_" for each blank, " - копия" or " - Copy" added and "Копия " or
// "Copy of " put in front (a file copied beside itself), upper case, ".txt"
// or ".log.txt" for ".log", a trailing dot or blank. A name is read from the
// last "/", "\\" or ":" on (a file inside an archive is "archive.zip:entry").
struct logName {
  // kept: a copy quorvel kept before emptying its log ("quorvel 2026-12-15
  // 13-55-02.log", or "quorvel прежний.log" when the time was not known);
  // live: the log itself ("quorvel.log", also renamed by mail, but not a
  // copy made by hand, which may be any older run); other: any other name.
  enum role { other, kept, live };
  role is = other;
  // kept: the wall time in the name, as seconds read as if UTC (the local
  // time when the kept run's log was last written; only ever compared with
  // another local time of the same register).
  std::optional<std::int64_t> stamp;
};
logName readLogName(std::string_view path);

// A kept copy's stamp, as readLogName gives it.
std::optional<std::int64_t> nameStamp(std::string_view path);

}  // namespace logbook
