// The two tables, one row per log: CSV for a spreadsheet in a Russian locale
// (UTF-8 with a byte-order mark, ';' between fields, CR LF, quotes where
// needed) and JSON lines for programs. Bytes are hexadecimal in both.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record_names.h"

namespace report {

// A CSV field: a text from outside (a log, a file name), or one of ours (a
// count, a speed, a time) that a spreadsheet may read as a number or date.
struct cell {
  std::string text;
  bool ours = false;
  cell(std::string t) : text(std::move(t)) {}  // NOLINT: a text is the usual field
  cell(const char* t) : text(t) {}             // NOLINT
};
inline cell ours(std::string t) {
  cell c(std::move(t));
  c.ours = true;
  return c;
}

// One CSV row: each field quoted where needed; a text from outside that a
// spreadsheet would run as a formula, or turn into a number or a date
// ("3-4", "12.3", "007"), behind an apostrophe, so it is shown as it was
// written; a field longer than a cell holds cut with a mark; CR LF at the
// end.
std::string csvLine(const std::vector<cell>& fields);

// A table's column: its header and how a row gives its cell, declared side
// by side so that the two can't drift apart.
template <class Row>
struct column {
  std::string_view header;
  cell (*of)(const Row&);
};

// The CSV file's start: the byte-order mark and the header row.
template <class Row>
std::string csvHeader(std::span<const column<Row>> columns) {
  std::string out = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < columns.size(); ++i) (out += i ? ";" : "") += columns[i].header;
  return out + "\r\n";
}

// One row of such a table.
template <class Row>
std::string csvRow(std::span<const column<Row>> columns, const Row& row) {
  std::vector<cell> cells;
  cells.reserve(columns.size());
  for (const auto& c : columns) cells.push_back(c.of(row));
  return csvLine(cells);
}

// The table of logs, one row per record. sameAs: the file the same run
// was first read from, when this one is another file of it.
std::string csvHeader();
std::string csvRow(const record& r, const std::string& sameAs = {});

// One JSON object and its line feed.
std::string jsonLine(const record& r, const std::string& sameAs = {});

}  // namespace report
