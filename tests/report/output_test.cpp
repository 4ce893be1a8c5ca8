// The summary and the two tables for hand-made records: grouping and order,
// and fields that need quoting or escaping.
#include <gtest/gtest.h>

#include <functional>

#include "registers.h"
#include "run_index.h"
#include "summary.h"
#include "support.h"
#include "tables.h"

namespace {

using report::ending;
using report::record;

// Each hand-made record is a run of its own: files with the same content
// would be one run.
std::uint64_t contentOf(const std::string& file) { return std::hash<std::string>{}(file); }

record rowVerdict(std::string file, report::Bytes bytes, bool off = false) {
  record r;
  r.file = std::move(file);
  r.content = contentOf(r.file);
  r.end = off ? ending::offSweep : ending::sweep;
  r.reached = off ? report::stage::offSweep : report::stage::sweep;
  r.verdict.emplace();
  r.verdict->what = report::verdictFound::row;
  r.verdict->off = off;
  r.verdict->dialect = "слово";
  r.verdict->label = "X";
  r.verdict->bytes = std::move(bytes);
  return r;
}

// Records fed to the summary as the program feeds them, through the run index.
struct fed {
  report::runIndex runs;
  report::summary sum;
  void add(const record& r) { sum.add(r, runs.add(r)); }
};

TEST(Summary, GroupsByBytesMostFrequentFirstAndKeepsOffApart) {
  fed s;
  s.add(rowVerdict("a.log", {0x41}));
  s.add(rowVerdict("b.log", {0x42}));
  s.add(rowVerdict("c.log", {0x42}));
  s.add(rowVerdict("d.log", {0x41}, true));
  std::string t = s.sum.text();
  auto b = t.find("  2 × [слово] X → \"B\"  [42]\n      b.log\n      c.log\n");
  auto a = t.find("  1 × [слово] X → \"A\"  [41]\n      a.log\n");
  auto off = t.find("Лампу гасит");
  ASSERT_NE(b, std::string::npos) << t;
  ASSERT_NE(a, std::string::npos) << t;
  EXPECT_LT(b, a);
  EXPECT_LT(a, off);
  EXPECT_NE(t.find("d.log", off), std::string::npos);
  EXPECT_NE(t.find("  перебор                  3\n"), std::string::npos) << t;
}

// A sweep whose commands never reached the board "changed nothing" only in
// name: the summary says so beside the file.
TEST(Summary, RunsWhoseCommandsWereNotSentAreMarked) {
  fed s;
  record unplugged;
  unplugged.file = "касса 5.log";
  unplugged.end = ending::sweep;
  unplugged.reached = report::stage::sweep;
  unplugged.sent = 3;
  unplugged.notSent = 35;
  unplugged.noVerdict = report::unrecorded::notCounted;  // the reader's "nothing changed" that does not count
  unplugged.content = contentOf(unplugged.file);
  s.add(unplugged);
  record shortSend;
  shortSend.file = "send.log";
  shortSend.content = contentOf(shortSend.file);
  shortSend.end = ending::send;
  shortSend.reached = report::stage::send;
  shortSend.notSent = 1;
  s.add(shortSend);
  std::string t = s.sum.text();
  EXPECT_EQ(t.find("Ничего не поменялось"), std::string::npos) << t;
  EXPECT_NE(t.find("Без вердикта: 1\n      касса 5.log (не отправилось 35 из 38): «ничего не поменялось» не "
                   "засчитано: 35 из 38 команд не ушли в порт\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("      send.log (не отправилось 1 из 1)\n"), std::string::npos) << t;
}

TEST(Tables, FieldsAreQuotedAndEscapedWhereNeeded) {
  record r;
  r.file = "a;b \"c\".log";
  r.end = ending::sweep;
  r.reached = report::stage::sweep;
  r.verdict.emplace();
  r.verdict->what = report::verdictFound::ownWords;
  r.verdict->words = " сказал \"да\"\\\t";
  std::string csv = report::csvRow(r);
  EXPECT_TRUE(csv.starts_with("\"a;b \"\"c\"\".log\";перебор;")) << csv;
  EXPECT_NE(csv.find(";\" сказал \"\"да\"\"\\\t\";"), std::string::npos) << csv;
  EXPECT_TRUE(csv.ends_with("\r\n"));
  // Words a spreadsheet would run as a formula are shown as typed instead;
  // JSON keeps them as they are.
  for (std::string words : {"=1+1", "+7", "-3", "@SUM(A1)"}) {
    r.verdict->words = words;
    EXPECT_NE(report::csvRow(r).find(";'" + words + ";"), std::string::npos) << report::csvRow(r);
    EXPECT_NE(report::jsonLine(r).find("\"words\":\"" + words + "\""), std::string::npos);
  }
  r.verdict->words = " сказал \"да\"\\\t";
  std::string json = report::jsonLine(r);
  EXPECT_TRUE(json.starts_with("{\"file\":\"a;b \\\"c\\\".log\",\"ending\":\"sweep\"")) << json;
  EXPECT_NE(json.find("\"words\":\" сказал \\\"да\\\"\\\\\\t\""), std::string::npos) << json;
  EXPECT_EQ(json.find('\n'), json.size() - 1);
}

}  // namespace

namespace {

TEST(CommandLine, HelpBadOptionsAndPathsThatAreNotThere) {
  support::tempDir dir;
  dir.write("-odd.log", "Найденные порты:\n  COM5   x\n");
  struct expect {
    std::vector<std::string> args;
    int status;
    const char* out;  // on standard output ("" = nothing)
    const char* err;  // on standard error ("" = nothing)
  };
  const expect table[] = {
      {{"-h"}, 0, "", "quorvel-report [-csv ФАЙЛ]"},
      {{"--help"}, 0, "", "quorvel-report [-csv ФАЙЛ]"},
      {{"-x"}, 2, "", "нет такого параметра: -x\n"},
      {{"-csv"}, 2, "", "после -csv нужно имя файла\n"},
      {{"-json="}, 2, "", "после -json нужно имя файла\n"},
      // A table that can't be written is said; the logs are still read.
      {{"-csv", dir.file("no/such/folder.csv"), dir.path()}, 1, "Прочитано файлов: 1\n", "не могу писать "},
      // `-csv *.log`: the first log would become the table. Refused, and the
      // log is read whole by the row after next.
      {{"-json", "-odd.log", "."}, 2, "", "не пишу таблицу в -odd.log: это имя журнала"},
      {{"-csv=X.LOG"}, 2, "", "не пишу таблицу в X.LOG"},
      {{dir.file("missing.log")}, 1, "missing.log (нет такого файла или папки)\n", ""},
      {{"--", "-odd.log"}, 0, "  только список портов     1\n      -odd.log\n", ""},
      {{}, 0, "Прочитано файлов: 1\n", ""},  // the current folder
  };
  for (const auto& e : table) {
    std::vector<std::string> args = {QUORVEL_REPORT_BIN};
    args.insert(args.end(), e.args.begin(), e.args.end());
    auto r = support::run({.args = args, .cwd = dir.path(), .timeout = std::chrono::seconds(30)});
    SCOPED_TRACE(testing::PrintToString(e.args));
    EXPECT_EQ(r.status, e.status);
    if (*e.out) {
      EXPECT_NE(r.out.find(e.out), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
    }
    if (*e.err) {
      EXPECT_NE(r.err.find(e.err), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace

namespace {

record ownWords(std::string file, std::string words, std::int64_t modified) {
  record r;
  r.file = std::move(file);
  r.content = contentOf(r.file + words);
  r.place = "касса";
  r.placeKey = "1";
  r.end = ending::sweep;
  r.reached = report::stage::sweep;
  r.baud = 9600;
  r.modified = modified;
  r.verdict.emplace();
  r.verdict->what = report::verdictFound::ownWords;
  r.verdict->words = std::move(words);
  return r;
}

// The order of runs from the best evidence: two kept copies by the times in
// their names (the run that ended later is newer whatever the file times
// say); a kept copy below the log of its folder; files by their times where
// they lie further apart than a mail client's burst of saves; and where
// nothing tells, both shown, never one picked by its name.
TEST(Registers, RunsAreOrderedByTheBestEvidenceAndNeverByName) {
  const std::int64_t mailed = 1'800'000'000;  // every file saved in the same second
  const std::int64_t now = 1'900'000'000;     // the report's own time, after all of them
  struct {
    const char* what;
    std::vector<record> runs;
    const char* newest;  // empty: can't be told
  } cases[] = {
      {"two kept copies",
       {ownWords("quorvel 2026-12-07 10-00-00.log", "новее", mailed),
        ownWords("quorvel 2026-12-07 09-59-59 (2).log", "старше", mailed)},
       "новее"},
      {"the same, read the other way round",
       {ownWords("quorvel 2026-12-07 09-59-59.log", "старше", mailed),
        ownWords("quorvel 2026-12-07 10-00-00.log", "новее", mailed)},
       "новее"},
      {"a kept copy and the log, saved in one second",
       {ownWords("quorvel 2026-12-07 10-00-00.log", "первый", mailed),
        ownWords("quorvel.log", "второй", mailed)},
       "второй"},
      {"names alone", {ownWords("quorvel.log", "а", mailed), ownWords("quorvel (2).log", "б", mailed)}, ""},
      {"file times",
       {ownWords("quorvel.log", "новее", mailed + 60), ownWords("quorvel (2).log", "старше", mailed)},
       "новее"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    report::runIndex places;
    for (const auto& r : c.runs) places.add(r);
    std::string t;
    report::writeRegisters(
        places, now, [&](std::string_view s) { t += s; }, nullptr);
    if (*c.newest) {
      EXPECT_NE(t.find(std::string("включает: своими словами «") + c.newest + "»"), std::string::npos) << t;
      EXPECT_EQ(t.find("неясно"), std::string::npos) << t;
    } else {
      EXPECT_NE(t.find("включает: неясно, какой прогон новее (вердикты расходятся):\n"), std::string::npos)
          << t;
    }
  }
}

}  // namespace
