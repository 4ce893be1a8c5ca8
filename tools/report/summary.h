// The console summary: how many runs ended which way, and the verdicts
// grouped by the bytes that change the light and the speed they were found
// at, most frequent first; the lighting answers apart from the switch-off
// ones. A run that came in several files of one register (a kept copy
// beside its log, a file mailed twice) counts once, its files named
// together, as the run index tells. It keeps counts and file names,
// nothing else of a log, and writes its text section by section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "record_names.h"
#include "report.h"
#include "run_index.h"

namespace report {

class summary {
 public:
  void add(const record& r, const runIndex::seen& seen);
  void write(const sink& out) const;
  // The whole text at once, for a look in tests.
  std::string text() const;

 private:
  struct group {
    bool off = false;
    Bytes bytes;
    std::optional<std::int64_t> baud;
    std::string dialect, label;
    std::size_t number = 0;
    std::vector<std::size_t> entries;
  };
  // One line under a heading: a run's file, with the other files of the same
  // run added to it.
  std::size_t entry(const record& r, std::string text);
  std::size_t files_ = 0, runs_ = 0, copies_ = 0;
  std::vector<std::string> entries_;
  std::vector<std::size_t> runEntry_;  // a run (by its id in the run index): its line
  std::array<std::size_t, endingCount> counts_{};
  std::array<std::vector<std::size_t>, endingCount> listed_;  // files under endings that show them
  std::map<std::tuple<bool, Bytes, std::int64_t>, std::size_t> index_;
  std::vector<group> groups_;
  std::array<std::vector<std::pair<std::size_t, std::string>>, 2> ownWords_;  // lighting, off: line, words
  std::array<std::vector<std::pair<std::size_t, std::optional<std::int64_t>>>, 2> nothing_;
  std::vector<std::pair<std::size_t, std::string>> noVerdict_;  // line, why (whole sweeps only)
};

}  // namespace report
