// Telling runs apart and ordering them: a kept copy's name read through the
// renames mail and people make, and a register's answer from records as the
// reader gives them, with and without the run's own first line, read in
// every order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>

#include "logname.h"
#include "registers.h"
#include "run_index.h"
#include "summary.h"

namespace {

using report::ending;
using report::record;

// "2026-03-01 10:00:00" as seconds since 1970, read as UTC.
std::int64_t secondsOf(const std::string& t) {
  using namespace std::chrono;
  auto n = [&](std::size_t at, std::size_t len) { return std::stoi(t.substr(at, len)); };
  sys_days d = year(n(0, 4)) / month(static_cast<unsigned>(n(5, 2))) / day(static_cast<unsigned>(n(8, 2)));
  return d.time_since_epoch().count() * 86400LL + n(11, 2) * 3600LL + n(14, 2) * 60LL + n(17, 2);
}

TEST(LogName, KeptCopiesAndTheLogAreKnownThroughRenames) {
  using role = logbook::logName::role;
  struct {
    const char* name;
    role is;
    const char* stamp;  // empty: none
  } cases[] = {
      {"quorvel 2026-12-15 13-55-02.log", role::kept, "2026-12-15 13:55:02"},
      {"quorvel 2026-12-15 13-55-02 (2).log", role::kept, "2026-12-15 13:55:02"},
      {"quorvel 2026-12-15 13-55-02(1).log", role::kept, "2026-12-15 13:55:02"},
      {"quorvel_2026-12-15_13-55-02.log", role::kept, "2026-12-15 13:55:02"},
      {"quorvel 2026-12-15 13-55-02 - копия.log", role::kept, "2026-12-15 13:55:02"},
      {"Копия quorvel 2026-12-15 13-55-02.log", role::kept, "2026-12-15 13:55:02"},
      {"QUORVEL 2026-12-15 13-55-02.LOG", role::kept, "2026-12-15 13:55:02"},
      {"quorvel 2026-12-15 13-55-02.log.txt", role::kept, "2026-12-15 13:55:02"},
      {"quorvel 2026-12-15 13-55-02 - Copy (2).log. ", role::kept, "2026-12-15 13:55:02"},
      {"почта/касса 5/quorvel 2026-12-15 13-55-02.log", role::kept, "2026-12-15 13:55:02"},
      {"логи.zip:quorvel 2026-12-15 13-55-02.log", role::kept, "2026-12-15 13:55:02"},
      {"quorvel прежний.log", role::kept, ""},
      {"quorvel прежний (3).log", role::kept, ""},
      {"quorvel.log", role::live, ""},
      {"quorvel (1).log", role::live, ""},
      {"quorvel(12).log", role::live, ""},
      {"QUORVEL.LOG", role::live, ""},
      {"quorvel.txt", role::live, ""},
      {"quorvel.log.txt", role::live, ""},
      {"quorvel.log.", role::live, ""},
      // A copy made by hand may be any older run: not the log.
      {"quorvel - копия.log", role::other, ""},
      {"Копия quorvel.log", role::other, ""},
      {"касса 5.log", role::other, ""},
      {"quorvel 2026-13-15 13-55-02.log", role::other, ""},
      {"quorvel 2026-12-15 13-55.log", role::other, ""},
      {"quorvel 2026-12-15 13-55-02.csv", role::other, ""},
      {"quorvelx.log", role::other, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = logbook::readLogName(c.name);
    EXPECT_EQ(n.is, c.is);
    if (*c.stamp) {
      EXPECT_EQ(n.stamp, secondsOf(c.stamp));
    } else {
      EXPECT_FALSE(n.stamp);
    }
    EXPECT_EQ(logbook::nameStamp(c.name), n.stamp);
  }
}

// A sweep's record as the reader gives it: its answer (a row of the
// catalogue, or 0 for "nothing changed"), the file's time and, for a log
// with one, its first line. Two older logs with the same answer are the same
// bytes; a run line makes each log its own.
struct made {
  std::string file;
  int answer = 26;
  std::int64_t saved = 0;
  std::string start;  // the run line's local time; empty: an older log
  int offset = 180;   // minutes east of UTC
  std::string mark;
};

record recordOf(const made& m) {
  record r;
  r.file = m.file;
  r.place = "касса";
  r.placeKey = "1";
  r.end = ending::sweep;
  r.reached = report::stage::sweep;
  r.baud = 9600;
  r.modified = m.saved;
  r.verdict.emplace();
  if (m.answer > 0) {
    r.verdict->what = report::verdictFound::row;
    r.verdict->number = static_cast<std::size_t>(m.answer);
    r.verdict->dialect = "слово";
    r.verdict->label = "R" + std::to_string(m.answer);
    r.verdict->bytes = {static_cast<std::uint8_t>(m.answer)};
  }
  r.content = std::hash<std::string>{}(std::to_string(m.answer) + "/" + m.mark + "/" + m.start);
  if (!m.start.empty()) {
    r.run.emplace();
    r.run->localSeconds = secondsOf(m.start);
    r.run->offsetMinutes = m.offset;
    r.run->version = "1.0.0";
    r.run->mark = m.mark;
  }
  return r;
}

const std::int64_t reportTime = secondsOf("2026-06-01 12:00:00");

// The register section for records read in the order given.
std::string registersOf(const std::vector<record>& records) {
  report::runIndex runs;
  for (const auto& r : records) runs.add(r);
  std::string out;
  report::writeRegisters(
      runs, reportTime, [&](std::string_view s) { out += s; }, nullptr);
  return out;
}

// The register's lighting answer: "26" for row 26, "неясно" where the
// newest runs disagree and can't be ordered.
std::string answerIn(const std::string& text) {
  auto at = text.find("      включает: ");
  if (at == std::string::npos) return "нет строки";
  std::string line = text.substr(at, text.find('\n', at) - at);
  if (line.find("неясно, какой прогон новее") != std::string::npos) return "неясно";
  const std::string mark = "(строка ";
  auto row = line.find(mark);
  if (row == std::string::npos) return line;
  row += mark.size();
  return line.substr(row, line.find(')', row) - row);
}

// Every order the records may be read in gives the same text, and it is
// returned.
std::string sameInEveryOrder(std::vector<record> records) {
  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  std::string first;
  do {
    std::vector<record> in;
    for (auto i : order) in.push_back(records[i]);
    std::string text = registersOf(in);
    if (first.empty()) first = text;
    EXPECT_EQ(text, first) << "read in another order";
  } while (std::next_permutation(order.begin(), order.end()));
  return first;
}

const std::int64_t day1 = secondsOf("2026-03-01 10:00:00");

TEST(Runs, EachRegistersAnswerIsItsNewestRunsOrUnclearNeverAnOlderOne) {
  struct {
    const char* what;
    std::vector<made> files;
    const char* answer;  // the row, or "неясно"
  } cases[] = {
      // The technician answered 26, then 25 by a slip, then 26 again; quorvel
      // kept each earlier log under the time it was last written.
      {"26, 25, 26 in the technician's folder, with run lines",
       {{"quorvel 2026-03-01 13-01-10.log", 26, day1 + 300, "2026-03-01 13:00:00", 180, "0a0b0c01"},
        {"quorvel 2026-03-01 13-06-10.log", 25, day1 + 600, "2026-03-01 13:05:00", 180, "0a0b0c02"},
        {"quorvel.log", 26, day1 + 660, "2026-03-01 13:10:00", 180, "0a0b0c03"}},
       "26"},
      {"the same, the run lines alone telling (every file saved in one second)",
       {{"a.log", 26, day1, "2026-03-01 13:00:00", 180, "0a0b0c01"},
        {"b.log", 25, day1, "2026-03-01 13:05:00", 180, "0a0b0c02"},
        {"c.log", 26, day1, "2026-03-01 13:10:00", 180, "0a0b0c03"}},
       "26"},
      {"26, 25, 26 in older logs: the first and the last are the same bytes",
       {{"quorvel 2026-03-01 13-01-10.log", 26, day1 + 300},
        {"quorvel 2026-03-01 13-06-10.log", 25, day1 + 600},
        {"quorvel.log", 26, day1 + 660}},
       "26"},
      {"the same after mail: every file saved within two seconds",
       {{"quorvel 2026-03-01 13-01-10.log", 26, day1},
        {"quorvel 2026-03-01 13-06-10.log", 25, day1 + 1},
        {"quorvel.log", 26, day1 + 2}},
       "26"},
      // A mail client saving "quorvel.log" a second time calls it "quorvel
      // (1).log"; saved in an order that goes against the stamps.
      {"the log renamed by mail",
       {{"quorvel 2026-03-01 13-01-10.log", 37, day1 + 2},
        {"quorvel 2026-03-01 13-06-10.log", 25, day1},
        {"quorvel (1).log", 26, day1 + 1}},
       "26"},
      {"the log not renamed",
       {{"quorvel 2026-03-01 13-01-10.log", 37, day1 + 2},
        {"quorvel 2026-03-01 13-06-10.log", 25, day1},
        {"quorvel.log", 26, day1 + 1}},
       "26"},
      {"kept copies alone, by their stamps",
       {{"quorvel 2026-03-01 13-06-10 (1).log", 25, day1}, {"QUORVEL_2026-03-01_13-01-10.LOG", 37, day1 + 1}},
       "25"},
      {"files a minute apart, by their times",
       {{"quorvel.log", 26, day1 + 60}, {"quorvel (1).log", 25, day1}},
       "26"},
      {"files saved by mail a second apart tell nothing",
       {{"quorvel.log", 26, day1 + 1}, {"quorvel (1).log", 25, day1}},
       "неясно"},
      {"a burst of saves chained over more than its own span tells nothing",
       {{"a.log", 26, day1}, {"b.log", 37, day1 + 8}, {"c.log", 25, day1 + 16}},
       "неясно"},
      {"a clock reset to 2000 orders nothing",
       {{"a.log", 26, day1, "2000-01-01 00:10:00", 180, "00000001"},
        {"b.log", 25, day1, "2026-03-01 13:05:00", 180, "00000002"}},
       "неясно"},
      {"a start after the report's own time orders nothing",
       {{"a.log", 26, day1, "2026-03-01 13:05:00", 180, "00000001"},
        {"b.log", 25, day1, "2027-01-01 10:00:00", 180, "00000002"}},
       "неясно"},
      {"two offsets, the starts closer than the offsets are apart",
       {{"a.log", 26, day1, "2026-03-01 13:00:00", 180, "00000001"},
        {"b.log", 25, day1, "2026-03-01 11:00:00", 0, "00000002"}},
       "неясно"},
      {"two offsets, the starts further apart than the offsets",
       {{"a.log", 26, day1, "2026-03-01 13:00:00", 180, "00000001"},
        {"b.log", 25, day1, "2026-03-01 14:00:00", 0, "00000002"}},
       "25"},
      {"a log written a day before a run with a run line started",
       {{"quorvel (1).log", 37, day1}, {"quorvel.log", 25, day1 + 1, "2026-03-03 10:00:00", 180, "00000002"}},
       "25"},
      {"runs that agree need no order",
       {{"quorvel.log", 26, day1}, {"quorvel (1).log", 26, day1, "2026-03-01 13:00:00", 180, "00000001"}},
       "26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<record> records;
    for (const auto& f : c.files) records.push_back(recordOf(f));
    std::string text = sameInEveryOrder(records);
    EXPECT_EQ(answerIn(text), c.answer) << text;
  }
}

// Three logs mailed one by one and saved in every order: the mail client
// names them by the order they were saved in ("quorvel.log", "quorvel
// (1).log", "quorvel (2).log"), a second apart. With run lines the newest
// run answers; without, nothing tells and the row says so.
TEST(Runs, ThreeMailedLogsGiveTheNewestAnswerOrUnclearInAnySaveOrder) {
  const int answers[] = {37, 25, 26};  // the runs' answers, oldest first
  const char* starts[] = {"2026-03-01 10:00:00", "2026-03-02 10:00:00", "2026-03-03 10:00:00"};
  const char* names[] = {"quorvel.log", "quorvel (1).log", "quorvel (2).log"};
  for (bool runLines : {false, true}) {
    std::vector<int> saved = {0, 1, 2};  // saved[k]: the run saved k-th
    do {
      SCOPED_TRACE(testing::Message() << (runLines ? "with" : "without") << " run lines, saved in the order "
                                      << saved[0] << saved[1] << saved[2]);
      std::vector<record> records;
      for (int k = 0; k < 3; ++k) {
        int run = saved[k];
        made m{names[k], answers[run], day1 + k};
        if (runLines) m.start = starts[run], m.mark = "0000000" + std::to_string(run + 1);
        records.push_back(recordOf(m));
      }
      std::string text = sameInEveryOrder(records);
      EXPECT_EQ(answerIn(text), runLines ? "26" : "неясно") << text;
    } while (std::next_permutation(saved.begin(), saved.end()));
  }
}

// A run is its mark: the same mark in two files (a copy mailed twice) is one
// run, even when one copy lost its end; different marks are two runs even
// when all the rest is alike.
TEST(Runs, ARunIsItsMarkWhateverItsFilesAreCalled) {
  made whole{"quorvel.log", 26, day1, "2026-03-01 13:00:00", 180, "5f3a9c1e"};
  made again{"касса 5 (переслано).log", 26, day1 + 3600, "2026-03-01 13:00:00", 180, "5f3a9c1e"};
  record cut = recordOf(again);
  cut.end = ending::cutOff;
  cut.verdict.reset();
  cut.content = 1;  // fewer lines than the whole
  std::string one = sameInEveryOrder({recordOf(whole), cut});
  EXPECT_NE(one.find("касса: прогонов 1 (файлов 2)"), std::string::npos) << one;
  EXPECT_EQ(answerIn(one), "26") << one;
  EXPECT_NE(one.find("последний прогон: перебор: [слово] R26"), std::string::npos) << one;

  made other = whole;
  other.file = "quorvel (1).log";
  other.mark = "5f3a9c1f";
  record twin = recordOf(other);
  twin.content = recordOf(whole).content;  // every line alike but the mark
  std::string two = sameInEveryOrder({recordOf(whole), twin});
  EXPECT_NE(two.find("касса: прогонов 2,"), std::string::npos) << two;

  // Older logs: the same bytes are one run.
  std::string old =
      sameInEveryOrder({recordOf({"quorvel.log", 26, day1}), recordOf({"b.log", 26, day1 + 60})});
  EXPECT_NE(old.find("касса: прогонов 1 (файлов 2)"), std::string::npos) << old;
}

// The counts above the rows: "с вердиктом" are registers whose lighting
// answer is a command; one whose answer is that nothing changed, or the
// technician's own words, is counted on a line of its own.
TEST(Runs, RegistersWithoutACommandAreNotCountedAsHavingAVerdict) {
  report::runIndex runs;
  auto add = [&](const std::string& key, made m, bool words = false) {
    record r = recordOf(m);
    r.placeKey = key;
    r.place = "касса " + key;
    if (words) {
      r.verdict->what = report::verdictFound::ownWords;
      r.verdict->words = "мигнула";
    }
    runs.add(r);
  };
  add("1", {"quorvel.log", 26, day1});
  add("2", {"quorvel.log", 0, day1});
  add("3", {"quorvel.log", 0, day1}, true);
  record none = recordOf({"quorvel.log", 26, day1});
  none.placeKey = "4";
  none.place = "касса 4";
  none.verdict.reset();
  runs.add(none);
  std::string out;
  report::writeRegisters(
      runs, reportTime, [&](std::string_view s) { out += s; }, nullptr);
  EXPECT_NE(out.find("  всего 4, с вердиктом 1, вердикты расходятся 0, без вердикта 1\n"
                     "  ответ не команда: своими словами 1, «ничего не поменялось» 1\n"),
            std::string::npos)
      << out;
}

}  // namespace
