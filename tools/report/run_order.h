// The order of one register's runs, from the evidence each file gives of
// when its run was. A run may have come in several files (a kept copy, a
// file mailed twice), and each file of it is a point of its own here: the
// points are ordered, and a run is among the newest where one of its points
// has no point of another of the runs asked about above it.
//
// The evidence, each kind of it an order that is transitive on its own:
//  - the run's own start (its first line), in UTC; two runs whose clocks
//    had different offsets from UTC only when they lie further apart than
//    the offsets do (a clock set to the right local time in the wrong zone);
//  - kept copies' name stamps against each other (the register's local
//    clock, so compared with nothing else but a run's own local start, and
//    then only hours apart);
//  - a kept copy is older than the log quorvel.log of the same folder,
//    whatever the times say: quorvel copied it before it emptied the log;
//  - files' modification times, where they lie further apart than the
//    burst in which mail clients save attachments (a few seconds: times
//    closer than that, chained, say nothing of the runs); a file's time is
//    also at or after its run's end, so a file written a day before another
//    run started holds an older run.
// A time before the program existed or after the report's own is a clock
// that was reset: it tells nothing. The union of these orders is closed
// over; where the evidence goes round in a circle, the runs in it are told
// apart by none of it. Nothing here looks at the order in which the files
// were read, and no name counts but as the evidence above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace report {

// One file of a run (a record), as the order sees it.
struct point {
  std::size_t run = 0;                   // the run it is a file of
  std::optional<std::int64_t> modified;  // the file's time, seconds since 1970, UTC
  std::int64_t nanos = 0;                // and its fraction
  std::optional<std::int64_t> stamp;     // a kept copy's name stamp (local time read as UTC)
  bool kept = false, live = false;       // a kept copy; the folder's quorvel.log
  std::string folder;                    // where the file lies: kept copies and logs meet only there
  // The run's own start, from its first line: UTC and the register's local
  // time and its offset then (minutes east of UTC).
  std::optional<std::int64_t> startUtc, startLocal;
  int offsetMinutes = 0;
};

// Times outside [trustedFrom, now] (UTC) come from a clock that was reset.
inline constexpr std::int64_t trustedFrom = 1704067200;  // 2024-01-01 00:00:00 UTC

// File times closer than this, chained, are one burst: a mail client
// saving attachments, never two runs (a sweep takes a minute, and the
// program waits for Enter after each run).
inline constexpr std::int64_t burstSeconds = 10;

class runOrder {
 public:
  // The points of one register, in an order fixed by the caller (not the
  // order they were read in); now: the report's own time, UTC.
  runOrder(std::vector<point> points, std::int64_t now);

  // Of the runs for which wanted is true, those no other of them is known
  // to be older than; in the points' order.
  template <class Wanted>
  std::vector<std::size_t> newest(Wanted wanted) const {
    std::vector<char> in(runs_);
    for (std::size_t r = 0; r < runs_; ++r) in[r] = wanted(r) ? 1 : 0;
    return newestOf(in);
  }
  // The same runs, each once, newest first as far as it is known (runs the
  // evidence does not order keep the points' order).
  template <class Wanted>
  std::vector<std::size_t> newestFirst(Wanted wanted) const {
    std::vector<char> in(runs_);
    for (std::size_t r = 0; r < runs_; ++r) in[r] = wanted(r) ? 1 : 0;
    return listed(in);
  }

 private:
  std::vector<std::size_t> newestOf(const std::vector<char>& in) const;
  std::vector<std::size_t> listed(const std::vector<char>& in) const;
  std::size_t points_ = 0, runs_ = 0;
  std::vector<std::size_t> runOf_;  // a point's run
  // The points and the helper nodes between them as a graph (an edge from
  // a newer node to an older), gathered into its strongly connected parts,
  // which are kept newest first.
  std::vector<std::size_t> part_;                  // a node's part
  std::vector<std::vector<std::size_t>> members_;  // a part's points, in order
  std::vector<std::vector<std::size_t>> below_;    // a part's edges to other parts
};

}  // namespace report
