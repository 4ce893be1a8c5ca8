// One row per register, the register being the folder a log lies in (a log
// names no register of its own). A register has two answers, each found
// apart: the lighting command (the sweep) and the switch-off command (-off),
// each with its newest verdict and the speed of the run that found it, its
// own disagreement check and its own "no verdict". Each run counts once,
// however many files carry it (a kept copy beside its log, a file mailed
// twice). Runs are ordered by the best evidence there is: a kept copy's name
// stamp against another's, else the files' times with their full
// precision; two runs that can't be ordered are never ordered by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "record_names.h"

namespace report {

class registers {
 public:
  void add(const record& r);
  // The console section, control characters shown visibly.
  std::string text() const;
  // The CSV file, the way csvRow's table is written.
  std::string csv() const;

  // A run, as much of it as a row shows.
  struct run {
    std::vector<std::string> files;
    ending end = ending::notALog;
    stage reached = stage::ports;
    std::string problem;
    std::optional<verdictFound> verdict;
    std::optional<std::int64_t> baud;
    std::string noVerdict;  // a whole sweep without one: why
    bool notCounted = false;
    // When: the kept copy's name stamp if any of its files has one; the
    // earliest of its files' times (a copy is made after its log).
    std::optional<std::int64_t> stamp;
    std::optional<std::int64_t> modified;
    std::int64_t nanos = 0;
    std::size_t order = 0;  // the order it was read in, to list runs the same way every time
  };
  // One of a register's answers: a search's verdicts, newest first.
  struct answer {
    std::vector<const run*> newest;  // the newest verdict's runs; more than one when they can't be ordered
    bool disagree = false;
    bool ambiguous = false;       // the newest runs disagree and can't be ordered
    std::vector<const run*> all;  // every run with a verdict, newest first where known
    std::vector<std::int64_t>
        nothingAt;  // speeds at which nothing changed, when the lamp answered at another
    std::vector<const run*> notCounted;
  };

 private:
  struct place {
    std::string name;
    std::size_t files = 0;
    std::optional<std::int64_t> lastModified;
    std::vector<run> runs;                              // runs and files that are no run
    std::unordered_map<std::uint64_t, std::size_t> at;  // a run's content: its place in runs
  };
  static answer answerOf(const place& p, bool off);
  std::vector<const place*> sorted() const;
  std::map<std::string, place> places_;  // by the folder's identity
  std::size_t order_ = 0;
};

// The verdict as the summary and the register table show it.
std::string verdictText(const verdictFound& v);
// A file's modification time as "2026-12-15 13:55:07" (UTC).
std::string timeText(std::int64_t seconds);

}  // namespace report
