// The reader against the logs the real quorvel writes in every ending, and
// against the damage mail and messengers do to them; then the built
// quorvel-report over a folder of them.
#include "corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "record_names.h"
#include "support.h"
#include "tables.h"
#include "text.h"

namespace {

using report::ending;
using report::verdictFound;

const std::vector<corpus::log>& logs() {
  static const std::vector<corpus::log> all = [] {
    auto made = corpus::native();
    // QUORVEL_REPORT_KEEP=dir keeps the logs for a look by hand.
    if (const char* keep = std::getenv("QUORVEL_REPORT_KEEP")) {
      std::filesystem::create_directories(keep);
      for (const auto& l : made) std::ofstream(std::string(keep) + "/" + l.name, std::ios::binary) << l.text;
    }
    return made;
  }();
  return all;
}

const corpus::log& logNamed(const std::string& name) {
  for (const auto& l : logs())
    if (l.name == name) return l;
  throw std::runtime_error("no log " + name);
}

report::record read(const std::string& name) { return report::readLog(name, logNamed(name).text); }

TEST(Corpus, EveryEndingIsReadFromTheRealLog) {
  struct expect {
    const char* name;
    ending end;
    std::optional<verdictFound::kind> verdict;
  };
  const expect table[] = {
      {"sweep-row.log", ending::sweep, verdictFound::row},
      {"sweep-words.log", ending::sweep, verdictFound::ownWords},
      {"sweep-nothing.log", ending::sweep, verdictFound::nothing},
      {"off-row.log", ending::offSweep, verdictFound::row},
      {"off-nothing.log", ending::offSweep, verdictFound::nothing},
      {"send.log", ending::send, std::nullopt},
      {"send-silent.log", ending::send, std::nullopt},
      {"manual.log", ending::manual, std::nullopt},
      {"list.log", ending::listOnly, std::nullopt},
      {"open-failed.log", ending::openFailed, std::nullopt},
      {"unplugged.log", ending::sweep, verdictFound::row},
      {"unplugged-nothing.log", ending::sweep, std::nullopt},  // "nothing changed" does not count
      {"interrupted.log", ending::cutOff, std::nullopt},
      {"no-answer.log", ending::sweep, std::nullopt},
      {"nothing-sent.log", ending::sweep, std::nullopt},
      {"row-not-sent.log", ending::sweep, std::nullopt},
  };
  for (const auto& e : table) {
    SCOPED_TRACE(e.name);
    auto r = read(e.name);
    ASSERT_FALSE(logNamed(e.name).text.empty());
    EXPECT_EQ(report::endingKey(r.end), report::endingKey(e.end)) << logNamed(e.name).text;
    EXPECT_EQ(r.verdict.has_value(), e.verdict.has_value());
    if (r.verdict && e.verdict) {
      EXPECT_EQ(r.verdict->what, *e.verdict);
    }
    if (e.end != ending::listOnly) {
      EXPECT_FALSE(r.port.empty());
    }
    EXPECT_FALSE(r.chosen);  // every native run is given its port
  }
}

TEST(Corpus, TheFieldsOfEachRunAreThoseItHad) {
  auto row = read("sweep-row.log");
  ASSERT_TRUE(row.verdict);
  EXPECT_EQ(row.verdict->number, 26u);
  EXPECT_EQ(row.verdict->dialect, "слово");
  EXPECT_EQ(row.verdict->label, "RED");
  EXPECT_EQ(text::hexPairs(row.verdict->bytes), "52 45 44 0D 0A");
  EXPECT_FALSE(row.verdict->off);
  ASSERT_TRUE(row.greeting);
  EXPECT_EQ(text::hexPairs(*row.greeting), "48 49 0D 0A");
  EXPECT_EQ(row.baud, 9600);
  EXPECT_EQ(row.sent, 38u);
  EXPECT_EQ(row.notSent, 0u);
  // The words board answers OK to each of its words, with LF and with CR LF.
  // An answer late for its window comes out in a later one, with that one's
  // own: a window holds one or more of them, whole.
  ASSERT_FALSE(row.answers.empty());
  for (const auto& a : row.answers) {
    std::string h = text::hexPairs(a.bytes);
    const std::string ok = "4F 4B 0D 0A";
    bool oks = !h.empty();
    for (std::size_t at = 0; oks && at < h.size(); at += ok.size() + 1)
      oks = h.compare(at, ok.size(), ok) == 0;
    EXPECT_TRUE(oks) << h;
  }

  auto words = read("sweep-words.log");
  ASSERT_TRUE(words.verdict);
  EXPECT_EQ(words.verdict->words, "мигнула на 12");
  EXPECT_FALSE(words.greeting);

  EXPECT_EQ(read("sweep-nothing.log").baud, 19200);

  auto off = read("off-row.log");
  ASSERT_TRUE(off.verdict);
  EXPECT_TRUE(off.verdict->off);
  EXPECT_EQ(off.verdict->number, 4u);
  EXPECT_EQ(off.sent, 55u);
  EXPECT_TRUE(read("off-nothing.log").verdict->off);

  auto send = read("send.log");
  ASSERT_TRUE(send.sentBytes);
  EXPECT_EQ(text::hexPairs(*send.sentBytes), "52 45 44 0D 0A");
  ASSERT_EQ(send.answers.size(), 1u);
  EXPECT_EQ(text::hexPairs(send.answers[0].bytes), "4F 4B 0D 0A");

  auto quiet = read("send-silent.log");
  ASSERT_TRUE(quiet.sentBytes);
  EXPECT_EQ(text::hexPairs(*quiet.sentBytes), "00 22 5C");  // a quote and a backslash in the rendering
  EXPECT_TRUE(quiet.answers.empty());

  auto manual = read("manual.log");
  EXPECT_EQ(manual.sent, 3u);
  ASSERT_EQ(manual.answers.size(), 2u);
  EXPECT_EQ(manual.answers[0].row, 1u);
  EXPECT_EQ(manual.answers[1].row, 2u);

  auto failed = read("open-failed.log");
  EXPECT_FALSE(failed.openError.empty());
  EXPECT_FALSE(failed.advice.empty());
  EXPECT_FALSE(failed.baud);

  auto unplugged = read("unplugged.log");
  EXPECT_EQ(unplugged.sent, 1u);
  EXPECT_EQ(unplugged.notSent, 37u);
  EXPECT_FALSE(unplugged.notSentError.empty());

  auto cut = read("interrupted.log");
  EXPECT_EQ(cut.reached, report::stage::sweep);
  EXPECT_FALSE(cut.verdict);

  EXPECT_EQ(read("no-answer.log").noVerdict, report::unrecorded::noAnswer);
  auto nothing = read("nothing-sent.log");
  EXPECT_EQ(nothing.noVerdict, report::unrecorded::nothingSent);
  EXPECT_EQ(nothing.sent, 0u);
  EXPECT_EQ(nothing.notSent, 38u);
  EXPECT_FALSE(nothing.portStopped.empty());
  auto uncounted = read("unplugged-nothing.log");
  EXPECT_EQ(uncounted.noVerdict, report::unrecorded::notCounted);
  EXPECT_EQ(uncounted.notSent, 37u);
  auto notSent = read("row-not-sent.log");
  EXPECT_EQ(notSent.noVerdict, report::unrecorded::rowNotSent);
  EXPECT_EQ(notSent.noVerdictRow, 26u);
}

// What a record says, to compare two readings of the same log.
std::string said(const report::record& r) { return report::jsonLine(r); }

TEST(Corpus, LineEndsByteOrderMarkAndALostLastLineFeedChangeNothing) {
  for (const auto& l : logs()) {
    SCOPED_TRACE(l.name);
    std::string want = said(report::readLog(l.name, l.text));
    EXPECT_EQ(said(report::readLog(l.name, corpus::withCrLf(l.text))), want);
    EXPECT_EQ(said(report::readLog(l.name, corpus::withBom(corpus::withCrLf(l.text)))), want);
    EXPECT_EQ(said(report::readLog(l.name, corpus::withBom(l.text))), want);
    // A complete log that lost its last line feed is still complete. (In a
    // log cut off anyway, a last line without its line feed may itself be
    // cut short, and is not read.)
    ASSERT_TRUE(l.text.ends_with('\n'));
    if (report::readLog(l.name, l.text).end != ending::cutOff) {
      EXPECT_EQ(said(report::readLog(l.name, l.text.substr(0, l.text.size() - 1))), want);
    }
    // Fed a few bytes at a time, as a file is read.
    report::logReader r(l.name);
    for (std::size_t i = 0; i < l.text.size(); i += 7) r.feed(std::string_view(l.text).substr(i, 7));
    EXPECT_EQ(said(r.finish()), want);
  }
}

bool complete(ending e) { return e != ending::cutOff && e != ending::listOnly && e != ending::empty; }

TEST(Corpus, ALogCutAtAnyLineOrByteIsCutOffAndKeepsWhatItHas) {
  for (const auto& l : logs()) {
    SCOPED_TRACE(l.name);
    auto whole = report::readLog(l.name, l.text);
    bool wholeCut = whole.end == ending::cutOff || whole.end == ending::listOnly;
    // The last line, without its line feed, is where a complete run may end.
    std::size_t lastLine = l.text.rfind('\n', l.text.size() - 2) + 1;
    for (std::size_t at = 0; at < l.text.size(); ++at) {
      auto r = report::readLog(l.name, std::string_view(l.text).substr(0, at));
      ASSERT_NE(r.end, ending::unreadable) << "cut at " << at;
      ASSERT_NE(r.end, ending::notALog) << "cut at " << at;
      if (complete(r.end)) {
        // Only the advice after a failed open is free text, which a cut
        // can't be seen in.
        std::size_t from = r.end == ending::openFailed ? lastLine + 1 : l.text.size() - 1;
        ASSERT_GE(at, from) << "cut at " << at << " reads as " << report::endingKey(r.end);
      } else if (!wholeCut && at < lastLine) {
        ASSERT_TRUE(r.end == ending::cutOff || r.end == ending::listOnly ||
                    (at == 0 && r.end == ending::empty))
            << "cut at " << at;
      }
      // What a cut log tells is what the whole log tells.
      if (!r.port.empty()) {
        ASSERT_EQ(r.port, whole.port) << "cut at " << at;
      }
      if (r.baud) {
        ASSERT_EQ(r.baud, whole.baud) << "cut at " << at;
      }
      if (r.verdict) {
        ASSERT_TRUE(whole.verdict);
        ASSERT_EQ(r.verdict->bytes, whole.verdict->bytes) << "cut at " << at;
        ASSERT_EQ(r.verdict->words, whole.verdict->words) << "cut at " << at;
      }
      if (r.greeting) {
        ASSERT_EQ(r.greeting, whole.greeting) << "cut at " << at;
      }
      ASSERT_LE(r.answers.size(), whole.answers.size()) << "cut at " << at;
    }
  }
}

TEST(Corpus, TheVerdictSurvivesACutBeforeTheLastLine) {
  const auto& l = logNamed("sweep-row.log");
  std::string text = l.text.substr(0, l.text.rfind("Готово."));
  auto r = report::readLog(l.name, text);
  EXPECT_EQ(r.end, ending::cutOff);
  ASSERT_TRUE(r.verdict);
  EXPECT_EQ(r.verdict->number, 26u);
}

TEST(Corpus, ForeignEncodingsAndEmptyFilesAreToldApart) {
  const auto& l = logNamed("sweep-row.log");
  // A mail client that re-encoded the Russian text to a one-byte code page:
  // "Найденные" with its first letter as the single byte CD.
  std::string recoded = l.text;
  auto at = recoded.find("Найденные");
  ASSERT_NE(at, std::string::npos);
  recoded.replace(at, 2, "\xCD");
  EXPECT_EQ(report::readLog("x", recoded).end, ending::unreadable);
  EXPECT_EQ(report::readLog("x", recoded).problem, "не UTF-8");
  // One bad byte deep inside (an answer typed in a terminal with another code
  // page) costs that byte only: the run, its port and its verdict are read.
  std::string late = logNamed("sweep-words.log").text;
  late.insert(late.find("мигнула"), "\xF0\xC9 ");  // "Пи" in KOI8-R
  auto mended = report::readLog("x", late);
  EXPECT_EQ(mended.end, ending::sweep);
  EXPECT_EQ(mended.linesMended, 1u);
  ASSERT_TRUE(mended.verdict);
  EXPECT_EQ(mended.verdict->words, "\uFFFD\uFFFD мигнула на 12");
  // UTF-16 as Windows Notepad saves it, with its mark and without; a binary.
  EXPECT_EQ(report::readLog("x", std::string("\xFF\xFEH\0i\0", 6)).problem, "UTF-16 LE");
  EXPECT_EQ(report::readLog("x", std::string("\x1D\x04\x30\x04 \0\n\0", 8)).end, ending::unreadable);
  EXPECT_EQ(report::readLog("x", std::string("\x7F"
                                             "ELF\x02\x01\x01\0\0\0",
                                             10))
                .end,
            ending::unreadable);
  EXPECT_EQ(report::readLog("x", "").end, ending::empty);
  EXPECT_EQ(report::readLog("x", "2026-01-01 kernel: eth0 up\n").end, ending::notALog);
}

// The built program over a folder as a support team gets it: renamed files,
// Cyrillic names, a subfolder, files that are no logs.
TEST(Corpus, ReportOverAFolderOfLogs) {
  support::tempDir dir;
  std::filesystem::create_directories(dir.file("почта/март"));
  std::size_t n = 0;
  for (const auto& l : logs()) {
    // Spread over the folders, some renamed the way people rename them.
    std::string name = n % 3 == 0   ? "почта/март/касса " + std::to_string(n) + ".log"
                       : n % 3 == 1 ? "quorvel (" + std::to_string(n) + ").LOG"
                                    : l.name;
    dir.write(name, n % 2 ? corpus::withCrLf(l.text) : l.text);
    ++n;
  }
  dir.write("notes.txt", "not read: not a .log\n");
  dir.write("syslog.log", "Jan  1 00:00:00 host kernel: hello\n");
  dir.write("empty.log", "");
  dir.write("cp1251.log", "\xCD\xE0\xE9\xE4\xE5\xED\xED\xFB\xE5 \xEF\xEE\xF0\xF2\xFB:\n");

  auto r = support::run(
      {.args = {QUORVEL_REPORT_BIN, "-csv", dir.file("out.csv"), "-json", dir.file("out.json"), dir.path()},
       .timeout = std::chrono::seconds(60)});
  ASSERT_EQ(r.status, 0) << r.err;
  std::size_t files = logs().size() + 3;
  EXPECT_NE(r.out.find("Прочитано файлов: " + std::to_string(files)), std::string::npos) << r.out;
  for (const char* line : {"  перебор                  8", "  поиск выключения         2",
                           "  не лог quorvel           1", "  пустой файл              1"})
    EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.out;
  EXPECT_NE(r.out.find("  1 × [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("касса 0.log"), std::string::npos);
  EXPECT_NE(r.out.find(": «мигнула на 12»"), std::string::npos);
  EXPECT_NE(r.out.find("\nБез вердикта: 4\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("notes.txt"), std::string::npos);
  // The heading alone, saved in cp1251: a log cut after its first line.
  EXPECT_NE(r.out.find("cp1251.log (список портов; перекодирован: cp1251)"), std::string::npos) << r.out;

  auto csv = dir.read("out.csv").value_or("");
  ASSERT_TRUE(
      csv.starts_with("\xEF\xBB\xBF"
                      "файл;итог;"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(files + 1));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'),
            static_cast<long>(files + 1));  // CR LF, never a bare LF
  auto json = support::lines(dir.read("out.json").value_or(""));
  ASSERT_EQ(json.size(), files);
  for (std::size_t i = 0; i < files; ++i)
    EXPECT_TRUE(json[i].starts_with("{\"file\":") && json[i].ends_with("}"));

  // Sorted walk: the same folder gives the same output, byte for byte.
  auto again = support::run({.args = {QUORVEL_REPORT_BIN, dir.path()}, .timeout = std::chrono::seconds(60)});
  EXPECT_EQ(again.out, r.out);
}

// The same run as the Windows build logs it: the port from the registry,
// chosen by its device name.
std::string asWindowsBuild(const std::string& text) {
  auto opened = text.find("Открыт ");
  auto lineEnd = text.find('\n', opened);
  return "Найденные порты:\n  COM5   \\Device\\CH340Ser0\n\nБеру COM5. Если это не лампа, запустите с -port "
         "COM<номер>.\nОткрыт COM5 на 9600 бод." +
         text.substr(lineEnd);
}

// A support team's tree: shop, register, the logs each register sent. The
// register is the folder; the summary and -registers answer per register.
TEST(Corpus, RegisterTableOverAFolderTree) {
  support::tempDir dir;
  struct placed {
    std::string name, text;
    int day;         // the file's modification time: 2026-12-<day> 09:00 UTC
    int millis = 0;  // and this many milliseconds
  };
  // Saved by Notepad in cp1251 (its arrows as a converter writes them), with
  // CR CR LF line ends and a blank line first.
  const std::string reencoded =
      "\r\n" + corpus::through({"sed", "s/$/\\r\\r/"}, corpus::through({"iconv", "-t", "cp1251//TRANSLIT"},
                                                                       logNamed("sweep-row.log").text));
  const placed tree[] = {
      // Tried twice, two different answers.
      {"магазин 1/касса 1/quorvel.log", logNamed("sweep-row.log").text, 1},
      {"магазин 1/касса 1/quorvel (2).log", logNamed("sweep-words.log").text, 2},
      // A good run from the Windows build, then a run cut off.
      {"магазин 1/касса 2/quorvel.log", asWindowsBuild(logNamed("sweep-row.log").text), 1},
      {"магазин 1/касса 2/quorvel (2).log", logNamed("interrupted.log").text, 3},
      // Never got a verdict.
      {"магазин 2/касса 3/quorvel.log", logNamed("open-failed.log").text, 4},
      {"магазин 2/касса 3/quorvel (2).log", logNamed("list.log").text, 5},
      // Given by name as well as found in the folder.
      {"магазин 2/касса 4/quorvel.log", asWindowsBuild(logNamed("off-row.log").text), 6},
      // The program's advice followed: nothing changed at 19200, RED at 9600.
      {"магазин 3/касса 5/quorvel.log", logNamed("sweep-nothing.log").text, 7},
      {"магазин 3/касса 5/quorvel (2).log", logNamed("sweep-row.log").text, 8},
      // The switch-off search after the lighting one: both answers shown.
      {"магазин 3/касса 6/quorvel.log", logNamed("sweep-row.log").text, 7},
      {"магазин 3/касса 6/quorvel (2).log", logNamed("off-row.log").text, 8},
      // A kept copy beside the log it copies: one run.
      {"магазин 3/касса 7/quorvel 2026-12-07 10-00-00.log", logNamed("sweep-row.log").text, 9},
      {"магазин 3/касса 7/quorvel.log", logNamed("sweep-row.log").text, 9},
      // Saved in the same second by a mail client, disagreeing: no order.
      {"магазин 4/касса 8/quorvel.log", logNamed("sweep-row.log").text, 9},
      {"магазин 4/касса 8/quorvel (2).log", logNamed("sweep-words.log").text, 9},
      // Saved a minute apart: further apart than a mail client's saves,
      // so the files' times order them.
      {"магазин 4/касса 9/quorvel.log", logNamed("sweep-row.log").text, 9, 60'000},
      {"магазин 4/касса 9/quorvel (2).log", logNamed("sweep-words.log").text, 9},
      // Nothing changed, but the adapter was pulled: no answer, no disagreement.
      {"магазин 4/касса 10/quorvel.log", logNamed("sweep-row.log").text, 9},
      {"магазин 4/касса 10/quorvel (2).log", logNamed("unplugged-nothing.log").text, 10},
      {"магазин 4/касса 11/quorvel.log", reencoded, 9},
  };
  for (const auto& f : tree) {
    std::filesystem::create_directories(std::filesystem::path(dir.file("tree/" + f.name)).parent_path());
    dir.write("tree/" + f.name, f.text);
    using namespace std::chrono;
    auto when = sys_days{2026y / December / f.day} + 9h + milliseconds(f.millis);
    std::filesystem::last_write_time(dir.file("tree/" + f.name),
                                     std::filesystem::file_time_type::clock::from_sys(when));
  }
  ASSERT_EQ(report::readLog("w", tree[2].text).end, ending::sweep);  // the Windows texts are read too

  auto r = support::run({.args = {QUORVEL_REPORT_BIN, "-registers", "касс.csv", "-csv", "логов.csv", "-json",
                                  "логов.json", "tree/магазин 2/касса 4/quorvel.log", "tree"},
                         .cwd = dir.path(),
                         .timeout = std::chrono::seconds(60)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Прочитано файлов: 20\n"), std::string::npos)
      << r.out;  // not 21: one file given twice
  auto section = r.out.substr(std::min(r.out.find("\nКассы"), r.out.size()));
  const char* expected =
      "\n"
      "Кассы (касса — папка, в которой лежит лог; время — когда файл лога изменён, UTC):\n"
      "  всего 11, с вердиктом 8, вердикты расходятся 3, без вердикта 2\n"
      "  ответ не команда: своими словами 1, «ничего не поменялось» 0\n"
      "  tree/магазин 1/касса 1: прогонов 2, последний лог изменён 2026-12-02 09:00:00 UTC\n"
      "      последний прогон: перебор: своими словами «мигнула на 12» на 9600 бод — tree/магазин 1/касса 1/quorvel (2).log\n"
      "      включает: своими словами «мигнула на 12» на 9600 бод — tree/магазин 1/касса 1/quorvel (2).log\n"
      "      РАСХОЖДЕНИЕ: прогоны записали разные вердикты:\n"
      "          своими словами «мигнула на 12» на 9600 бод — tree/магазин 1/касса 1/quorvel (2).log\n"
      "          [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 1/касса 1/quorvel.log\n"
      "  tree/магазин 1/касса 2: прогонов 2, последний лог изменён 2026-12-03 09:00:00 UTC\n"
      "      последний прогон: оборван (перебор) — tree/магазин 1/касса 2/quorvel (2).log\n"
      "      включает: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 1/касса 2/quorvel.log\n"
      "  tree/магазин 2/касса 3: прогонов 2, последний лог изменён 2026-12-05 09:00:00 UTC\n"
      "      последний прогон: только список портов — tree/магазин 2/касса 3/quorvel (2).log\n"
      "      включает: вердикта нет\n"
      "  tree/магазин 2/касса 4: прогонов 1, последний лог изменён 2026-12-06 09:00:00 UTC\n"
      "      последний прогон: поиск выключения: гасит: [цвет] 0,0,0 → \"0,0,0.\"  [30 2C 30 2C 30 0A] (строка 4) на 9600 бод — tree/магазин 2/касса 4/quorvel.log\n"
      "      включает: вердикта нет\n"
      "      гасит: [цвет] 0,0,0 → \"0,0,0.\"  [30 2C 30 2C 30 0A] (строка 4) на 9600 бод — tree/магазин 2/касса 4/quorvel.log\n"
      "  tree/магазин 3/касса 5: прогонов 2, последний лог изменён 2026-12-08 09:00:00 UTC\n"
      "      последний прогон: перебор: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 3/касса 5/quorvel (2).log\n"
      "      включает: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 3/касса 5/quorvel (2).log\n"
      "          на 19200 бод ничего не поменялось — это не расхождение: другая скорость, как советует программа\n"
      "  tree/магазин 3/касса 6: прогонов 2, последний лог изменён 2026-12-08 09:00:00 UTC\n"
      "      последний прогон: поиск выключения: гасит: [цвет] 0,0,0 → \"0,0,0.\"  [30 2C 30 2C 30 0A] (строка 4) на 9600 бод — tree/магазин 3/касса 6/quorvel (2).log\n"
      "      включает: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 3/касса 6/quorvel.log\n"
      "      гасит: [цвет] 0,0,0 → \"0,0,0.\"  [30 2C 30 2C 30 0A] (строка 4) на 9600 бод — tree/магазин 3/касса 6/quorvel (2).log\n"
      "  tree/магазин 3/касса 7: прогонов 1 (файлов 2), последний лог изменён 2026-12-09 09:00:00 UTC\n"
      "      последний прогон: перебор: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 3/касса 7/quorvel 2026-12-07 10-00-00.log, tree/магазин 3/касса 7/quorvel.log (один прогон в 2 файлах)\n"
      "      включает: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 3/касса 7/quorvel 2026-12-07 10-00-00.log, tree/магазин 3/касса 7/quorvel.log (один прогон в 2 файлах)\n"
      "  tree/магазин 4/касса 10: прогонов 2, последний лог изменён 2026-12-10 09:00:00 UTC\n"
      "      последний прогон: перебор: «ничего не поменялось» не засчитано: 37 из 38 команд не ушли в порт — tree/магазин 4/касса 10/quorvel (2).log\n"
      "      включает: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 4/касса 10/quorvel.log\n"
      "      «ничего не поменялось» не засчитано: 37 из 38 команд не ушли в порт — tree/магазин 4/касса 10/quorvel (2).log\n"
      "  tree/магазин 4/касса 11: прогонов 1, последний лог изменён 2026-12-09 09:00:00 UTC\n"
      "      последний прогон: перебор: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 4/касса 11/quorvel.log\n"
      "      включает: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 4/касса 11/quorvel.log\n"
      "  tree/магазин 4/касса 8: прогонов 2, последний лог изменён 2026-12-09 09:00:00 UTC\n"
      "      последний прогон: неясно, какой прогон новее:\n"
      "          перебор: своими словами «мигнула на 12» на 9600 бод — tree/магазин 4/касса 8/quorvel (2).log\n"
      "          перебор: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 4/касса 8/quorvel.log\n"
      "      включает: неясно, какой прогон новее (вердикты расходятся):\n"
      "          своими словами «мигнула на 12» на 9600 бод — tree/магазин 4/касса 8/quorvel (2).log\n"
      "          [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 4/касса 8/quorvel.log\n"
      "  tree/магазин 4/касса 9: прогонов 2, последний лог изменён 2026-12-09 09:01:00 UTC\n"
      "      последний прогон: перебор: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 4/касса 9/quorvel.log\n"
      "      включает: [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 4/касса 9/quorvel.log\n"
      "      РАСХОЖДЕНИЕ: прогоны записали разные вердикты:\n"
      "          [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод — tree/магазин 4/касса 9/quorvel.log\n"
      "          своими словами «мигнула на 12» на 9600 бод — tree/магазин 4/касса 9/quorvel (2).log\n";
  EXPECT_EQ(section, expected);

  auto rows = support::lines(dir.read("касс.csv").value_or(""));
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_TRUE(
      rows[0].starts_with("\xEF\xBB\xBF"
                          "касса;прогонов;"));
  EXPECT_TRUE(
      rows[1].starts_with("tree/магазин 1/касса 1;2;2;tree/магазин 1/касса 1/quorvel (2).log;"
                          "2026-12-02 09:00:00;перебор;своими словами;"))
      << rows[1];
  EXPECT_NE(rows[1].find(
                ";да;своими словами «мигнула на 12» на 9600 бод: tree/магазин 1/касса 1/quorvel (2).log | "
                "[слово] RED → 52 45 44 0D 0A (строка 26) на 9600 бод: tree/магазин 1/касса 1/quorvel.log"),
            std::string::npos)
      << rows[1];
  EXPECT_TRUE(
      rows[2].starts_with("tree/магазин 1/касса 2;2;2;tree/магазин 1/касса 2/quorvel (2).log;"
                          "2026-12-03 09:00:00;оборван (перебор);номер;включение;26;слово;RED;"
                          "52 45 44 0D 0A;;tree/магазин 1/касса 2/quorvel.log;2026-12-01 09:00:00;;"))
      << rows[2];
  EXPECT_TRUE(
      rows[3].starts_with("tree/магазин 2/касса 3;2;2;tree/магазин 2/касса 3/quorvel (2).log;"
                          "2026-12-05 09:00:00;только список портов;нет;"))
      << rows[3];
  EXPECT_TRUE(rows[4].starts_with("tree/магазин 2/касса 4;1;1;")) << rows[4];
  // The lighting and the switch-off answers apart, each with its speed.
  EXPECT_TRUE(rows[6].starts_with("tree/магазин 3/касса 6;2;2;")) << rows[6];
  EXPECT_TRUE(rows[6].contains(
      ";9600;[слово] RED → 52 45 44 0D 0A (строка 26);9600;tree/магазин 3/касса 6/quorvel.log;;"
      "гасит: [цвет] 0,0,0 → 30 2C 30 2C 30 0A (строка 4);9600;"
      "tree/магазин 3/касса 6/quorvel (2).log;;;"))
      << rows[6];
  // Two runs that can't be ordered: no one verdict picked, both listed.
  EXPECT_TRUE(rows[10].starts_with("tree/магазин 4/касса 8;2;2;")) << rows[10];
  EXPECT_TRUE(rows[10].contains(";неясно, какой прогон новее;;;;;;;")) << rows[10];
  EXPECT_TRUE(rows[10].contains(
      ";своими словами «мигнула на 12» | [слово] RED → 52 45 44 0D 0A (строка 26);9600 | 9600;"))
      << rows[10];
  // One run in two files; the run that did not count.
  EXPECT_TRUE(rows[7].starts_with("tree/магазин 3/касса 7;1;2;")) << rows[7];
  EXPECT_TRUE(
      rows[8].contains(";«ничего не поменялось» не засчитано: 37 из 38 команд не ушли в порт: "
                       "tree/магазин 4/касса 10/quorvel (2).log"))
      << rows[8];
  // The table of logs: one row per file, the register at the end.
  auto logRows = support::lines(dir.read("логов.csv").value_or(""));
  ASSERT_EQ(logRows.size(), 21u);
  EXPECT_NE(logRows[0].find(";совет;касса;изменён (UTC);"), std::string::npos) << logRows[0];
  auto json = support::lines(dir.read("логов.json").value_or(""));
  ASSERT_EQ(json.size(), 20u);
  EXPECT_TRUE(
      json[0].ends_with(",\"register\":\"tree/магазин 2/касса 4\",\"modified\":\"2026-12-06T09:00:00Z\"}"))
      << json[0];
}

}  // namespace

namespace {

// Every real log, re-encoded by the tools that do it on the way to support:
// iconv to the code pages of a Russian Windows (with the arrows those lack
// written as a converter writes them), to Notepad's UTF-16 with its mark,
// and sed adding CR (CR LF, CR CR LF). Each reads as the log itself did,
// and says what it was re-encoded to.
TEST(Corpus, LogsReencodedByRealToolsReadAsTheyWereWritten) {
  struct tool {
    std::vector<std::string> command;
    std::string mark;
  };
  const tool tools[] = {
      {{"iconv", "-t", "cp1251//TRANSLIT"}, "cp1251"},
      {{"iconv", "-t", "cp866//TRANSLIT"}, "cp866"},
      {{"iconv", "-t", "UTF-16"}, "UTF-16 LE"},  // with its mark, in the machine's order
      {{"sed", "s/$/\\r/"}, ""},
      {{"sed", "s/$/\\r\\r/"}, ""},
  };
  for (const auto& l : logs()) {
    auto plain = report::readLog(l.name, l.text);
    for (const auto& t : tools) {
      SCOPED_TRACE(l.name + " through " + t.command.back());
      std::string recoded = corpus::through(t.command, l.text);
      ASSERT_NE(recoded, l.text);
      auto r = report::readLog(l.name, recoded);
      EXPECT_EQ(r.recoded, t.mark);
      r.recoded.clear();
      EXPECT_EQ(said(r), said(plain));
      EXPECT_EQ(r.content, plain.content);  // the same run, whatever its encoding
    }
  }
}

}  // namespace

namespace {

// Real logs in the folders support gets: the technician's own, where
// quorvel kept each earlier log under its time; the same folder after mail
// renamed the log; and three logs mailed one by one, saved in each of the
// six orders a second apart (the mail client numbers them as it saves). A
// register's answer is its newest run's, or the row says it can't tell:
// never an older run's answer.
TEST(Corpus, TheNewestRunAnswersOrTheRowSaysItCantTell) {
  const std::string row26 = logNamed("sweep-row.log").text, words = logNamed("sweep-words.log").text;
  const std::string row25 = corpus::sweepAnswering("25");
  ASSERT_NE(row25.find("ЗАПИСАНО: лампа отвечает на"), std::string::npos) << row25;
  struct placed {
    std::string name;
    const std::string* text;
    int seconds;  // the file's time: 2026-03-01 10:00 UTC and this many seconds
  };
  struct folder {
    std::string name;
    std::vector<placed> files;
    std::string answer;  // in the row's lighting line
  };
  const std::string unclear = "неясно, какой прогон новее";
  std::vector<folder> folders = {
      // 26, then 25 by a slip, then 26 again: the first and the last logs
      // are the same bytes.
      {"свой",
       {{"quorvel 2026-03-01 13-01-10.log", &row26, 300},
        {"quorvel 2026-03-01 13-06-10.log", &row25, 600},
        {"quorvel.log", &row26, 660}},
       "(строка 26)"},
      {"переименован",
       {{"quorvel 2026-03-01 13-01-10.log", &words, 2},
        {"quorvel 2026-03-01 13-06-10.log", &row25, 0},
        {"quorvel (1).log", &row26, 1}},
       "(строка 26)"},
      {"не переименован",
       {{"quorvel 2026-03-01 13-01-10.log", &words, 2},
        {"quorvel 2026-03-01 13-06-10.log", &row25, 0},
        {"quorvel.log", &row26, 1}},
       "(строка 26)"},
  };
  const std::string* oldestFirst[] = {&words, &row25, &row26};
  std::vector<int> saved = {0, 1, 2};  // saved[k]: the run saved k-th
  do {
    folder f{"почта " + std::to_string(saved[0]) + std::to_string(saved[1]) + std::to_string(saved[2]),
             {},
             unclear};
    const char* names[] = {"quorvel.log", "quorvel (1).log", "quorvel (2).log"};
    for (int k = 0; k < 3; ++k) f.files.push_back({names[k], oldestFirst[saved[k]], k});
    folders.push_back(f);
  } while (std::next_permutation(saved.begin(), saved.end()));

  support::tempDir dir;
  for (const auto& f : folders) {
    std::filesystem::create_directories(dir.file("tree/" + f.name));
    for (const auto& p : f.files) {
      std::string path = "tree/" + f.name + "/" + p.name;
      dir.write(path, *p.text);
      using namespace std::chrono;
      auto when = sys_days{2026y / March / 1} + 10h + seconds(p.seconds);
      std::filesystem::last_write_time(dir.file(path),
                                       std::filesystem::file_time_type::clock::from_sys(when));
    }
  }
  auto r = support::run(
      {.args = {QUORVEL_REPORT_BIN, "tree"}, .cwd = dir.path(), .timeout = std::chrono::seconds(60)});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& f : folders) {
    SCOPED_TRACE(f.name);
    auto at = r.out.find("\n  tree/" + f.name + ": ");
    ASSERT_NE(at, std::string::npos) << r.out;
    auto light = r.out.find("\n      включает: ", at);
    ASSERT_NE(light, std::string::npos) << r.out;
    std::string line = r.out.substr(light + 1, r.out.find('\n', light + 1) - light - 1);
    EXPECT_NE(line.find(f.answer), std::string::npos) << line << "\n" << r.out.substr(at, 2000);
  }
}

}  // namespace
