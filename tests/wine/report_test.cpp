// quorvel-report.exe under Wine over the logs quorvel.exe writes there: the
// Windows texts (COM ports, the port chosen from the registry, the system's
// error messages), Cyrillic file and folder names through the wide command
// line and the wide file calls, and the summary and table it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "board.h"
#include "record_names.h"
#include "support.h"
#include "tmux.h"
#include "wine_env.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;
using report::ending;

std::string reportExe() { return QUORVEL_REPORT_EXE; }

TEST(WindowsReport, ReadsTheLogsOfTheWindowsBuild) {
  ASSERT_TRUE(std::filesystem::exists(reportExe())) << "build the windows preset first";
  auto& wine = winetest::shared();
  ASSERT_TRUE(wine.ok()) << wine.problem();
  support::tempDir dir;
  std::filesystem::create_directories(dir.file("логи/касса 5"));
  // Each run in its own folder; the log is then moved under a support
  // team's names.
  auto runIn = [&](const std::string& name, std::vector<std::string> args, const std::string& input) {
    support::tempDir work;
    args.insert(args.begin(), support::quorvelExe());
    auto run = wine.wine(args, input, work.path());
    // A run killed at the time-out leaves a cut-off log that reads like a case.
    EXPECT_FALSE(run.timedOut) << name;
    auto log = work.read("quorvel.log");
    EXPECT_TRUE(log) << name;
    dir.write("логи/" + name, log.value_or(""));
    return report::readLog(name, log.value_or(""));
  };

  Board board({.kind = lampsim::dialect::words});
  ASSERT_TRUE(wine.clearSerialMap());
  ASSERT_TRUE(wine.addSerialValue("\\Device\\CH340Ser0", "COM5"));
  wine.mapCom(5, board.path());
  auto chosen = runIn("касса 5/quorvel.log", {"-listen", "0", "-pause", "20"}, "26\n");
  auto sent = runIn("quorvel (2).log", {"-port", "COM5", "-send", "RED\\r\\n"}, "\n");
  wine.unmapCom(5);
  auto failed = runIn("quorvel (3).log", {"-port", "COM5"}, "\n");
  ASSERT_TRUE(wine.clearSerialMap());
  auto none = runIn("нет порта.log", {}, "\n");

  EXPECT_EQ(chosen.end, ending::sweep);
  EXPECT_EQ(chosen.port, "COM5");
  EXPECT_TRUE(chosen.chosen);
  EXPECT_EQ(chosen.portDetail, "\\Device\\CH340Ser0");
  ASSERT_TRUE(chosen.verdict);
  EXPECT_EQ(chosen.verdict->number, 26u);
  EXPECT_EQ(sent.end, ending::send);
  EXPECT_FALSE(sent.chosen);
  EXPECT_EQ(failed.end, ending::openFailed);
  EXPECT_FALSE(failed.openError.empty());
  EXPECT_FALSE(failed.advice.empty());
  EXPECT_EQ(none.end, ending::noPort);

  auto r = wine.wine({reportExe(), "-csv", "отчёт.csv", "логи"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"Прочитано файлов: 4\n", "  перебор                  1\n", "  одна команда (-send)     1\n",
        "  порт не открылся         1\n", "  портов нет               1\n",
        "  1 × [слово] RED → \"RED..\"  [52 45 44 0D 0A] (строка 26) на 9600 бод\n",
        "      логи\\касса 5\\quorvel.log\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  auto csv = dir.read("отчёт.csv");
  ASSERT_TRUE(csv);
  EXPECT_TRUE(csv->starts_with("\xEF\xBB\xBF"));
  EXPECT_NE(csv->find("логи\\касса 5\\quorvel.log;перебор;;COM5;да;\\Device\\CH340Ser0;9600;"),
            std::string::npos)
      << *csv;
}

// In a console window of its own, as when double-clicked in a folder of
// logs: the summary shows in Cyrillic, and the window waits for Enter.
TEST(WindowsReport, OwnConsoleWindowShowsTheSummaryAndWaits) {
  ASSERT_TRUE(std::filesystem::exists(reportExe())) << "build the windows preset first";
  auto& wine = winetest::shared();
  ASSERT_TRUE(wine.ok()) << wine.problem();
  support::tempDir dir;
  dir.write("касса 5.log", "Найденные порты:\n  COM5   \\Device\\CH340Ser0\n");
  support::tmuxSession term(dir, "wine " + reportExe() + "; echo ended; sleep 30", wine.env());
  ASSERT_TRUE(term.started());
  EXPECT_TRUE(term.shows("Прочитано файлов: 1")) << term.screen();
  EXPECT_TRUE(term.shows("  только список портов     1"));
  EXPECT_TRUE(term.shows("      касса 5.log"));
  EXPECT_TRUE(term.shows("Нажмите Enter, чтобы закрыть окно…"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(term.screen().find("ended"), std::string::npos);
  term.press("Enter");
  EXPECT_TRUE(term.shows("ended")) << term.screen();
}

}  // namespace
