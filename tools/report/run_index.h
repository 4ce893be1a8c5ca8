// Each run once, and where each run stands among its register's: the one
// place the report tells runs apart and orders them. Records come in one at
// a time as the logs are read (a file may hold several runs, and a run may
// come in several files); a record is a run seen once more where its
// register already has the same run: the same mark in its first line, or,
// in a log written before runs had one, the same content (the lines as
// read, whatever the encoding or line ends). Different marks are different
// runs, however alike the rest. The same text in two registers is two runs.
//
// Only what the summary and the register rows show of a run is kept, never
// a log: a run's facts, its files' names and the evidence of its time, in
// some hundred bytes a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "record_names.h"
#include "run_order.h"

namespace report {

class runIndex {
 public:
  // What tells a run from the others of its register: its mark, or in an
  // older log its content.
  struct runKey {
    bool marked = false;
    std::uint64_t value = 0;  // the mark's hex digits as a number, or the content
    auto operator<=>(const runKey&) const = default;
  };

  // A run as much of it as a register row shows: the facts of its most
  // complete record. Texts many runs share are kept once.
  struct run {
    std::shared_ptr<const verdictFound> verdict;   // as the summary keeps it
    std::shared_ptr<const std::string> problem;    // none: no problem
    std::shared_ptr<const std::string> noVerdict;  // a whole sweep without one: why
    std::optional<std::int64_t> baud;
    std::optional<std::int64_t> modified;  // its files' earliest time
    runKey key;
    std::uint64_t content = 0;  // the record its facts are from: its content
    std::uint32_t id = 0;       // as seen::id gives it
    std::uint32_t first = 0;    // its first record among its register's points
    ending end = ending::notALog;
    stage reached = stage::ports;
    bool notCounted = false;
    std::string_view problemText() const { return problem ? std::string_view(*problem) : ""; }
    std::string_view noVerdictText() const { return noVerdict ? std::string_view(*noVerdict) : ""; }
  };
  // Every record: its file, its run, and what it tells of its time.
  struct seenAt {
    std::uint64_t name = 0;  // where its file's name lies among the index's names
    std::uint32_t nameSize = 0;
    std::uint32_t run = 0;
    std::optional<std::int64_t> modified;
    std::int32_t nanos = 0;
    std::int32_t offsetMinutes = 0;
    std::optional<std::int64_t> startLocal;  // from the run's first line, with its offset
  };
  // A register: the folder its logs lie in.
  struct place {
    std::string name;
    std::size_t files = 0;  // records: one per run in each file, and files that are no run
    std::optional<std::int64_t> lastModified;
    std::vector<run> runs;  // in the order first read
    std::vector<seenAt> points;
  };

  // What the index made of one record.
  struct seen {
    std::size_t id = 0;  // the run, numbered across registers in the order first read
    bool first = true;   // no record of the same run came before
    std::string sameAs;  // else the file the run was first read from
  };
  seen add(const record& r);

  // The registers, by name.
  std::vector<const place*> places() const;

  // A register's runs in an order that does not depend on the order its
  // files were read in (by their files' names, then their marks or
  // contents), and the evidence of their times: the order the rows use.
  struct ordered {
    std::vector<const run*> runs;
    std::vector<std::vector<std::string_view>> files;  // each run's files, by name
    runOrder order;
  };
  ordered orderOf(const place& p, std::int64_t now) const;

 private:
  run factsOf(const record& r);
  std::shared_ptr<const std::string> textOf(std::string text);
  std::string_view nameOf(const seenAt& s) const {
    return std::string_view(names_).substr(s.name, s.nameSize);
  }

  std::map<std::string, place> places_;                             // by the folder's identity
  place* last_ = nullptr;                                           // the register of the record before
  std::map<std::pair<const place*, runKey>, std::uint32_t> runAt_;  // a run: its place in its register's runs
  std::unordered_map<std::string, std::shared_ptr<const verdictFound>> verdicts_;  // by all they say
  std::unordered_map<std::string, std::shared_ptr<const std::string>> texts_;
  std::string names_;  // every record's file name, one after another
  std::uint32_t ids_ = 0;
};

}  // namespace report
