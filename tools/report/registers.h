// One row per register, the register being the folder a log lies in (a log
// names no register of its own). A register has two answers, each found
// apart: the lighting command (the sweep) and the switch-off command (-off),
// each with its newest verdict and the speed of the run that found it, its
// own disagreement check and its own "no verdict". Runs are those of the
// run index (each once, however many files carry it) in its order; where
// the newest runs of an answer disagree and nothing orders them, the row
// says so and shows them all, never one picked.
//
// The view of a register is worked out once, and the console text and the
// -registers table both render it; both are written a register at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record_names.h"
#include "report.h"
#include "run_index.h"

namespace report {

// One of a register's answers: a search's verdicts. Runs are numbers in
// the register's ordered runs.
struct answer {
  std::vector<std::size_t> newest;  // the newest verdict's runs; more than one when they can't be ordered
  bool disagree = false;
  bool ambiguous = false;               // the newest runs disagree and can't be ordered
  std::vector<std::size_t> all;         // every run with a verdict, newest first where known
  std::vector<std::int64_t> nothingAt;  // speeds at which nothing changed, when the lamp answered at another
  std::vector<std::size_t> notCounted;
};

// What a register's row says.
struct registerView {
  const runIndex::place* place = nullptr;
  runIndex::ordered runs;
  std::size_t runCount = 0;       // records that are runs, each run once
  std::vector<std::size_t> last;  // the newest runs; more than one when they can't be ordered
  answer light, dark;
  bool anyOff = false;  // the register had a switch-off search
  // What the lighting answer is, for the counts.
  enum class kind { command, ownWords, nothing, none } lighting = kind::none;
};
registerView viewOf(const runIndex& index, const runIndex::place& p, std::int64_t now);

// The register section of the console text (control characters shown
// visibly) and, when asked for, the -registers table (the way csvRow's
// table is written), each written as its rows are made. now: the report's
// own time (UTC), for the clocks that were reset.
void writeRegisters(const runIndex& runs, std::int64_t now, const sink& text, const sink* table);

// The verdict as the summary and the register table show it.
std::string verdictText(const verdictFound& v);

}  // namespace report
