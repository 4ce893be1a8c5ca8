// The two tables, one row per log: CSV for a spreadsheet in a Russian locale
// (UTF-8 with a byte-order mark, ';' between fields, CR LF, quotes where
// needed) and JSON lines for programs. Bytes are hexadecimal in both.
#pragma once

#include <string>
#include <vector>

#include "record.h"

namespace report {

// One CSV row: each field quoted where needed, a text a spreadsheet would
// run as a formula behind an apostrophe, a field longer than a cell holds
// cut with a mark; CR LF at the end.
std::string csvLine(const std::vector<std::string>& fields);

// The CSV file's start: the byte-order mark and the header row.
std::string csvHeader();
std::string csvRow(const record& r);

// One JSON object and its line feed.
std::string jsonLine(const record& r);

}  // namespace report
