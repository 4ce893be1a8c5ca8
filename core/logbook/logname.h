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

// When a kept copy's name says its run's log was last written
// ("quorvel 2026-12-15 13-55-02.log", also with " (2)" after it, as a mail
// client renames): the wall time in its name as seconds, read as if UTC
// (only ever compared with another such name).
std::optional<std::int64_t> nameStamp(std::string_view path);

}  // namespace logbook
