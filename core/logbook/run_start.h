// The run line, both halves: quorvel writes when a run started, its version
// and its mark with texts::runStarted as its log's first line, and the reader
// takes them back from it here, so the two can't drift.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logname.h"
#include "record.h"

namespace logbook {

// The values of the run line: the local start "2026-12-15 13:55:02", its
// offset from UTC "+03:00" (minutes east positive; "-05:30" west) and the
// mark, eight lower-case hex digits.
std::string startText(const wallTime& local);
std::string offsetText(int offsetMinutes);
std::string markText(std::uint32_t bits);

// The run line read back: nothing when the line is not one, or its time,
// offset or mark are not as startText, offsetText and markText write them.
std::optional<record::runLine> runLineOf(std::string_view line);

}  // namespace logbook
