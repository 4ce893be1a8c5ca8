// The report's view of a run's record (read by core/logbook): the names
// it uses for the record's parts, and how it words them for people (the
// console text and the register table) and for programs (JSON keys).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logname.h"
#include "reader.h"
#include "record.h"

namespace report {

using logbook::answerSeen;
using logbook::Bytes;
using logbook::ending;
using logbook::endingCount;
using logbook::lineCap;
using logbook::logReader;
using logbook::nameStamp;
using logbook::readLog;
using logbook::record;
using logbook::stage;
using logbook::unrecorded;
using logbook::verdictFound;

// A verdict as the summary and the register table keep it: own words of more
// than wordsKept bytes (a line can be megabytes long) cut on a character's
// edge, with "…" after. The rows of -csv and -json take the record's own.
inline constexpr std::size_t wordsKept = 4096;
verdictFound kept(const verdictFound& v);

// Whether a record is a run of quorvel at all (not a file that is no log).
bool isRun(ending e);

// Bytes the board sent in read windows beyond those the log kept.
std::int64_t bytesBeyond(const record& r);

// " на 9600 бод", as a verdict's speed is said after it; empty when the log
// names no speed.
std::string baudText(const std::optional<std::int64_t>& baud);

// A time in seconds since 1970 (UTC) as "2026-12-15 13:55:07".
std::string timeText(std::int64_t seconds);

// Stable names of the endings for programs (JSON) and Russian ones for people.
std::string_view endingKey(ending e);
std::string_view endingName(ending e);
std::string_view stageName(stage s);
std::string_view noVerdictKey(unrecorded u);
// The kind of a verdict in words, as the tables give it.
std::string_view kindName(const verdictFound& v);
// Why a whole sweep has no verdict, in words; empty when it has one.
std::string noVerdictText(const record& r);

}  // namespace report
