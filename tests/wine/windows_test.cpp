// The real quorvel.exe under Wine, its COM port mapped to a pseudo-terminal
// played by the simulated lamp board. These are the Windows code paths no
// native test reaches: CreateFileW and the comm functions, ReadFile with
// COMMTIMEOUTS, the registry's serial device map, UTF-16 arguments, and the
// console (UTF-16 out, UTF-16 in).
//
// What Wine can't show: exclusive opens (a second CreateFileW of a held COM
// port succeeds under Wine), EscapeCommFunction on a pty (fails with error 50,
// which the program ignores anyway) and real line speeds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>

#include "board.h"
#include "catalogue.h"
#include "support.h"
#include "texts.h"
#include "tmux.h"
#include "wine_env.h"

namespace {

// The run's log; a missing one fails the case with a message (and reads as
// empty) instead of ending the suite.
std::string logOf(const support::tempDir& dir) {
  auto log = dir.read("quorvel.log");
  if (!log) ADD_FAILURE() << "no quorvel.log in " << dir.path();
  return log.value_or("");
}

using namespace std::chrono_literals;
using lampsim::Board;

std::string exe() { return support::quorvelExe(); }

std::string text(const lampsim::Bytes& b) { return std::string(b.begin(), b.end()); }

const std::string& prompt = support::enterPromptAtEnd;

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(exe())) << exe() << " is missing: build the windows preset first";
    ASSERT_TRUE(wine().ok()) << wine().problem();
  }
  winetest::prefix& wine() { return winetest::shared(); }

  // Everything quorvel printed must be in the log, line for line, and the
  // console must get exactly the log plus the Enter prompt: UTF-8 bytes, LF
  // line ends, no CR added by a text-mode stream.
  void expectLogMatchesStdout(const support::runResult& r, const support::tempDir& dir) {
    auto log = dir.read("quorvel.log");
    ASSERT_TRUE(log) << "no quorvel.log";
    EXPECT_EQ(r.out, *log + prompt);
    EXPECT_EQ(log->find('\r'), std::string::npos);
  }
};

TEST_F(Windows, OneShotSendGoesBothWaysByteExact) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  support::tempDir dir;

  auto r = wine().wine({exe(), "-port", "COM5", "-send", "RED\\r\\n"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text(board.received()), "RED\r\n");
  EXPECT_EQ(board.state(), lampsim::lamp::red);
  auto lines = support::lines(logOf(dir));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Открыт COM5 на 9600 бод.");
  EXPECT_EQ(lines[lines.size() - 2], "Отправляю \"RED..\"  [52 45 44 0D 0A]");
  EXPECT_EQ(lines[lines.size() - 1], "Ответ: \"OK..\"  [4F 4B 0D 0A]");
  expectLogMatchesStdout(r, dir);

  // The command line arrives as UTF-16: a Cyrillic letter goes out as its
  // UTF-8 bytes, escapes give any byte.
  Board raw({.kind = lampsim::dialect::silent});
  wine().mapCom(5, raw.path());
  r = wine().wine({exe(), "-port", "COM5", "-baud", "115200", "-send", "П\\x00\\xff"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(raw.received(), (lampsim::Bytes{0xD0, 0x9F, 0x00, 0xFF}));
  EXPECT_NE(r.out.find("Открыт COM5 на 115200 бод.\n"), std::string::npos);
  EXPECT_NE(r.out.find("Ответ: (ничего)\n"), std::string::npos);
}

TEST_F(Windows, SweepSendsEveryRowAndRecordsTheVerdict) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  support::tempDir dir;

  auto r = wine().wine({exe(), "-port", "COM5", "-listen", "0", "-pause", "40"}, "26\r\n", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  lampsim::Bytes all;
  for (const auto& c : quorvel::catalogue()) all.insert(all.end(), c.send.begin(), c.send.end());
  EXPECT_EQ(board.received(), all);
  auto log = logOf(dir);
  EXPECT_NE(log.find(" 26. [слово] RED                    \"RED..\"  [52 45 44 0D 0A]\n"), std::string::npos);
  EXPECT_NE(log.find("\nЗАПИСАНО: лампа отвечает на [слово] RED → \"RED..\"  [52 45 44 0D 0A]\n"
                     "Этого достаточно, чтобы касса научилась ей управлять.\n"
                     "\nГотово. Рядом с программой лежит quorvel.log — пришлите его.\n"),
            std::string::npos)
      << log;
  expectLogMatchesStdout(r, dir);
}

// The adapter pulled during row 1's answer window: the sweep neither spins on
// the dead port nor crawls through every row's 3 s window (37 of them, past
// the run's time-out); each row is still written to the log.
TEST_F(Windows, APulledAdapterMidSweepNeitherSpinsNorCrawls) {
  // The board pulls its own adapter once row 1 (3 bytes) is in.
  Board board({.kind = lampsim::dialect::words, .unplugAfter = 3});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  auto r = wine().wine({exe(), "-port", "COM5", "-listen", "0", "-pause", "3000"}, "", dir.path());
  std::printf("the run took %.1f s, %.2f s of cpu\n", r.wallSeconds, r.cpuSeconds);
  ASSERT_FALSE(r.timedOut) << r.out;
  // About 15 s are expected (Wine's start, the settle, the banner, one window).
  EXPECT_LT(r.wallSeconds, 60) << "crawled through the windows";
  EXPECT_LT(r.cpuSeconds, r.wallSeconds / 4) << "cpu " << r.cpuSeconds << " s of " << r.wallSeconds << " s";
  auto lines = support::lines(logOf(dir));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), support::isRowLine), 38) << logOf(dir);
}

TEST_F(Windows, ManualModeReadsAPipedScript) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  support::tempDir dir;

  auto r = wine().wine({exe(), "-port", "COM5", "-repl"}, "RED\\r\n:raw П\n :выход \n", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text(board.received()), "RED\r\n\xD0\x9F");
  auto log = logOf(dir);
  EXPECT_NE(log.find("→ \"RED..\"  [52 45 44 0D 0A]\n← \"OK..\"  [4F 4B 0D 0A]\n→ \"..\"  [D0 9F]\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\nГотово. Рядом с программой лежит quorvel.log — пришлите его.\n"), std::string::npos);
}

TEST_F(Windows, AnUnmappedPortGetsTheNoSuchPortAdvice) {
  // COM200 has no link and no /dev/ttyS199 behind Wine's fallback.
  support::tempDir dir;
  auto r = wine().wine({exe(), "-port", "COM200"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  auto lines = support::lines(logOf(dir));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("не удалось открыть COM200: ", 0), 0u) << lines[lines.size() - 2];
  EXPECT_EQ(
      lines.back(),
      "Такого порта нет. Посмотрите точный номер в Диспетчере устройств → «Порты (COM и LPT)» и укажите "
      "его: quorvel.exe -port COM7");
  expectLogMatchesStdout(r, dir);
}

TEST_F(Windows, RegistryListAndAutomaticChoice) {
  Board board({.kind = lampsim::dialect::words});
  ASSERT_TRUE(wine().clearSerialMap());
  ASSERT_TRUE(wine().addSerialValue("\\Device\\Serial0", "COM1"));
  ASSERT_TRUE(wine().addSerialValue("\\Device\\CH340Ser0", "COM5"));
  wine().mapCom(5, board.path());
  support::tempDir dir;

  auto r = wine().wine({exe(), "-list", "-port", "COM5"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  // Wine keeps a key's values sorted by name and enumerates them so; the list
  // follows the enumeration, and the choice below is by name, not position.
  EXPECT_EQ(logOf(dir), "Найденные порты:\n  COM5   \\Device\\CH340Ser0\n  COM1   \\Device\\Serial0\n");
  EXPECT_FALSE(board.opened());

  r = wine().wine({exe(), "-listen", "0", "-pause", "10"}, "\r\n", dir.path());
  EXPECT_EQ(r.status, 0);
  auto log = logOf(dir);
  EXPECT_NE(
      log.find("\nБеру COM5. Если это не лампа, запустите с -port COM<номер>.\nОткрыт COM5 на 9600 бод.\n"),
      std::string::npos)
      << log;
  EXPECT_TRUE(board.opened());
  // The words board answered under the rows: the speed is right, and the
  // advice points to manual mode on the port that was taken.
  EXPECT_NE(log.find("скорость, похоже, верная.\nПопробуйте ещё вручную: quorvel.exe -port COM5 -repl\n"),
            std::string::npos)
      << log;
}

TEST_F(Windows, AnEmptyRegistryFallsBackToProbing) {
  Board com3({.kind = lampsim::dialect::silent}), com5({.kind = lampsim::dialect::words});
  ASSERT_TRUE(wine().clearSerialMap());
  wine().mapCom(3, com3.path());
  wine().mapCom(5, com5.path());
  support::tempDir dir;

  auto r = wine().wine({exe(), "-list"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(logOf(dir),
            "В реестре пусто — пробую открыть COM1…COM32 по очереди.\n"
            "Найденные порты:\n  COM3   найден перебором\n  COM5   найден перебором\n");
  wine().unmapCom(3);
  wine().unmapCom(5);
}

TEST_F(Windows, ALogThatCannotBeCreatedLeavesTheConsole) {
  support::tempDir dir;
  std::filesystem::create_directory(dir.file("quorvel.log"));
  auto r = wine().wine({exe(), "-port", "COM200"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("(не могу писать quorvel.log: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" — веду только на экран)\n"), std::string::npos);
  EXPECT_NE(r.out.find("не удалось открыть COM200: "), std::string::npos);
  EXPECT_NE(r.out.find("Такого порта нет."), std::string::npos);
}

// A real terminal, as a technician sees it: the console gets UTF-16, so the
// Russian text shows right, and a Cyrillic line typed in manual mode reaches
// the board as its UTF-8 bytes.
TEST_F(Windows, ConsoleShowsAndReadsCyrillic) {
  Board board({.kind = lampsim::dialect::silent});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  support::tmuxSession term(dir, "wine " + exe() + " -port COM5 -repl; sleep 30", wine().env());
  ASSERT_TRUE(term.started());
  EXPECT_TRUE(term.shows("Режим ручного ввода. Пишите команду и Enter — она уйдёт на плату."))
      << term.screen();
  EXPECT_TRUE(term.shows("\n>"));  // the prompt; the pane drops its trailing blank
  term.type("Ёлка привет");
  term.press("Enter");
  EXPECT_TRUE(board.waitForBytes(21, 10s));
  EXPECT_EQ(text(board.received()), "Ёлка привет\n");
  EXPECT_TRUE(term.shows("→ \"........ .............\"  [D0 81 D0 BB")) << term.screen();
  term.type(":выход");
  term.press("Enter");
  EXPECT_TRUE(term.shows("Нажмите Enter, чтобы закрыть окно…")) << term.screen();
  term.press("Enter");
  EXPECT_TRUE(board.waitForClose(10s));
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log);
  EXPECT_NE(
      log->find(
          "→ \"........ .............\"  [D0 81 D0 BB D0 BA D0 B0 20 D0 BF D1 80 D0 B8 D0 B2 D0 B5 D1 82 0A]"),
      std::string::npos)
      << *log;
}

// The closing question and the Enter pause on the console, with quorvel.exe:
// what was typed ahead is dropped from the console's input (so the number
// typed at the question is the answer) and one Enter then ends the run.
//
// Under Wine keys typed while no read is pending wait in the host terminal,
// out of the console's reach, and Wine's console swallows Ctrl+Z; so neither
// an early Enter nor Ctrl+Z can be played here. The type-ahead itself is
// played natively (Console.KeysPressedDuringTheSweepAreNoAnswer).
TEST_F(Windows, TheNumberTypedAtTheQuestionIsTheAnswer) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  support::tmuxSession term(
      dir, "wine " + exe() + " -port COM5 -listen 0 -pause 50; echo \"[status $?]\"; sleep 60", wine().env());
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.shows("(если ни на каком — просто нажмите Enter)", 60s)) << term.screen();
  // Wine's console is read by another process, so no read of the program's
  // own can be waited for; keys typed once the question shows wait in the
  // host terminal until a read is pending, after the drop of keys typed ahead.
  support::answerAndClose(term, dir, "26", support::redRecorded, false);
}

// A second run in the same folder while one is running can't take the
// first one's log: it says why on its console, and the first log stays whole.
TEST_F(Windows, ASecondRunLeavesTheFirstOnesLogAlone) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  auto running = std::async(std::launch::async, [&] {
    return wine().wine({exe(), "-port", "COM5", "-send", "RED\\r\\n"}, "", dir.path());
  });
  ASSERT_TRUE(board.waitForOpen(60s));
  auto second = wine().wine({exe(), "-port", "COM200"}, "", dir.path());
  auto first = running.get();
  EXPECT_EQ(first.status, 0);
  expectLogMatchesStdout(first, dir);
  EXPECT_EQ(second.status, 1);  // COM200: no port opened
  EXPECT_EQ(second.out.rfind("(не могу писать quorvel.log: ", 0), 0u) << second.out;
  EXPECT_NE(second.out.find("ВНИМАНИЕ: журнал этого запуска не записан — "), std::string::npos) << second.out;
}

}  // namespace

namespace {

// A command line refused in a console of its own (here Wine's console on a
// terminal, which this process alone is attached to, as a double-clicked
// exe's window is) waits for Enter, so its message can be read; started
// from cmd, which shares its console, it ends at once. Both exit with 2.
TEST_F(Windows, ARefusedCommandLineWaitsOnlyInAWindowOfItsOwn) {
  {
    SCOPED_TRACE("a console of its own");
    support::tempDir dir;
    support::tmuxSession term(dir, "wine " + exe() + " COM5; echo \"[status $?]\"; sleep 30", wine().env());
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.shows("Нажмите Enter, чтобы закрыть окно…", 60s)) << term.screen();
    EXPECT_FALSE(term.shows("[status", 2s)) << term.screen();
    term.press("Enter");
    EXPECT_TRUE(term.shows("[status 2]")) << term.screen();
  }
  {
    SCOPED_TRACE("started from cmd");
    support::tempDir dir;
    support::tmuxSession term(dir, "wine cmd /c " + exe() + " COM5; echo \"[status $?]\"; sleep 30",
                              wine().env());
    ASSERT_TRUE(term.started());
    EXPECT_TRUE(term.shows("[status 2]", 60s)) << term.screen();
    EXPECT_FALSE(term.shows("Нажмите Enter", 2s)) << term.screen();
  }
}

}  // namespace
