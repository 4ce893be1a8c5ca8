// One row per register, the register being the folder a log lies in (a log
// names no register of its own): its newest run and how that run ended, how
// many runs it had, when its newest log was written (the file's modification
// time), its newest verdict, and every verdict it was given when its runs
// disagree. Keeps per register only what a row shows, never a whole record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "record.h"

namespace report {

class registers {
 public:
  void add(const record& r);
  // The console section, control characters shown visibly.
  std::string text() const;
  // The CSV file, the way csvRow's table is written.
  std::string csv() const;

 private:
  // A run, as much of it as a row shows.
  struct run {
    std::string file;
    ending end = ending::notALog;
    stage reached = stage::ports;
    std::string problem;
    std::optional<verdictFound> verdict;
    std::string noVerdict;  // a whole sweep without one: why
    std::optional<std::int64_t> modified;
    std::size_t order = 0;  // the order it was read in: ties of time go to the later
  };
  // One distinct verdict and the files that recorded it; the time and order
  // of the newest of them, so the newest verdict is shown first.
  struct given {
    verdictFound verdict;
    std::vector<std::string> files;
    std::optional<std::int64_t> modified;
    std::size_t order = 0;
  };
  struct place {
    std::string name;
    std::size_t files = 0, runs = 0;
    std::optional<run> newest;         // the newest run (any file when it has no run at all)
    std::optional<run> newestVerdict;  // the newest run that recorded a verdict
    std::vector<given> verdicts;       // in the order first seen
    bool disagree(bool off) const;
  };
  std::vector<const place*> sorted() const;
  static std::vector<const given*> newestFirst(const place& p);
  std::map<std::string, place> places_;  // by the folder's identity
  std::size_t order_ = 0;
};

// The verdict as the summary and the register table show it.
std::string verdictText(const verdictFound& v);
// A file's modification time as "2026-12-15 13:55:07" (UTC).
std::string timeText(std::int64_t seconds);

}  // namespace report
