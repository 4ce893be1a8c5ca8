// quorvel.exe under Wine: only an answer someone gave is recorded, a port
// that stopped answering is said to be one, and the exit status tells
// whether the run did what it was started for.
//
// What Wine can't play here: Ctrl+Z (its console swallows it), keys typed
// ahead (they wait in the host terminal while no read is pending) and a
// console window closed under a pending read. The same code paths are
// played natively (tests/e2e/answer_test.cpp).
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "support.h"
#include "text.h"
#include "texts.h"
#include "tmux.h"
#include "wine_env.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;
using lines = std::vector<std::string>;
using support::closingLines;
using support::joined;

std::string exe() { return support::quorvelExe(); }

const lines questionLines = {
    "",
    "Перебор закончен. На каком номере поменялся свет?",
    "(если ни на каком — просто нажмите Enter)",
};

lines tail(const std::string& log, std::size_t n) {
  auto all = support::lines(log);
  if (all.size() < n) return all;
  return lines(all.end() - static_cast<long>(n), all.end());
}

class WindowsAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(exe())) << exe() << " is missing: build the windows64 preset first";
    ASSERT_TRUE(wine().ok()) << wine().problem();
  }
  winetest::prefix& wine() { return winetest::shared(); }

  // quorvel.exe on COM5 with more options, the board pulled once standard
  // output shows pullAt (empty: never).
  support::runResult sweepOn(Board& board, const support::tempDir& dir, std::vector<std::string> options,
                             std::string input, const std::string& pullAt = {},
                             std::chrono::seconds timeout = 120s) {
    wine().mapCom(5, board.path());
    // Started beside its log, as a technician double-clicks it.
    std::vector<std::string> args = {"wine", support::besideItsLog(exe(), dir.path()), "-port", "COM5"};
    args.insert(args.end(), options.begin(), options.end());
    support::runSpec how{.args = args, .input = std::move(input), .cwd = dir.path(), .env = wine().env()};
    how.timeout = timeout;
    auto pulled = std::make_shared<std::atomic<bool>>(false);
    if (!pullAt.empty()) {
      how.watch = [&board, pullAt, pulled](std::string_view out) {
        if (!*pulled && out.find(pullAt) != std::string_view::npos) board.unplug(), *pulled = true;
      };
    }
    auto r = support::run(how);
    if (!pullAt.empty()) {
      EXPECT_TRUE(*pulled) << "the board was never pulled";
    }
    return r;
  }
};

// A pipe at the question: nothing at all is no answer; own words are logged
// as text (valid UTF-8, an arrow key's escape sequence written out).
TEST_F(WindowsAnswers, WhatTheQuestionRecordsFromAPipe) {
  struct answerCase {
    const char* name;
    std::string input;
    std::string record;
  };
  const answerCase cases[] = {
      {"empty pipe", "", "Ответа нет: ввод закончился, на вопрос никто не ответил."},
      {"own words", "\x1B[A \xEC\xE8\xE3 12\r\n", "ЗАПИСАНО (своими словами): \\x1B[A \uFFFD\uFFFD\uFFFD 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board({.kind = lampsim::dialect::silent});
    support::tempDir dir;
    auto r = sweepOn(board, dir, {"-listen", "0", "-pause", "20"}, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    auto log = dir.read("quorvel.log");
    ASSERT_TRUE(log.has_value());
    EXPECT_TRUE(text::validUtf8(*log));
    EXPECT_EQ(tail(*log, 6), joined({questionLines, {c.record}, closingLines}));
  }
}

// The adapter pulled while the sweep listens for a greeting: the port is
// said to have stopped answering, with the system's reason; no row goes
// out, so nothing is asked, and the run ends with status 1.
TEST_F(WindowsAnswers, APortPulledDuringTheGreetingIsNoQuietBoard) {
  Board board({.kind = lampsim::dialect::words});
  support::tempDir dir;
  auto r = sweepOn(board, dir, {"-listen", "5", "-pause", "50"}, "26\r\n", "Слушаю 5 секунд");
  EXPECT_EQ(r.status, 1) << r.err;
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  auto all = support::lines(*log);
  auto listening =
      std::find(all.begin(), all.end(), "Слушаю 5 секунд — плата обычно здоровается при включении.");
  ASSERT_NE(listening, all.end()) << *log;
  ASSERT_NE(listening + 1, all.end());
  EXPECT_TRUE(listening[1].starts_with("Порт перестал отвечать: ")) << listening[1];
  EXPECT_GT(listening[1].size(), std::string("Порт перестал отвечать: ").size()) << "no reason given";
  EXPECT_EQ(log->find("Молчит."), std::string::npos);
  EXPECT_EQ(log->find(questionLines[1]), std::string::npos) << "asked although nothing went out";
  EXPECT_EQ(tail(*log, 5), joined({support::nothingSentLines("COM5"), closingLines}));
}

// Pulled after row 10: the 26 typed at the question names a row that never
// went out, and no verdict is recorded for it.
TEST_F(WindowsAnswers, ANumberNamingARowThatWasNotSentRecordsNoVerdict) {
  Board board({.kind = lampsim::dialect::words});
  support::tempDir dir;
  auto r = sweepOn(board, dir, {"-listen", "0", "-pause", "40"}, "26\r\n", " 10. [");
  EXPECT_EQ(r.status, 0) << r.err;
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(tail(*log, 6), joined({questionLines, {support::row26NotRecorded}, closingLines}));
  EXPECT_EQ(log->find("ЗАПИСАНО: лампа"), std::string::npos);
}

// The exit status of each way a run ends short of its job, and of a bare
// port name, which touches neither the port nor the log.
TEST_F(WindowsAnswers, ExitStatusSaysWhetherTheRunDidItsJob) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  const std::string earlier = "an earlier run\n";
  dir.write("quorvel.log", earlier);
  auto r = wine().wine({exe(), "COM5", "-send", "X"}, "", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("\"COM5\" — это не параметр. Порт указывают так: -port COM5"), std::string::npos)
      << r.err;
  EXPECT_FALSE(board.opened());
  EXPECT_EQ(dir.read("quorvel.log"), earlier);

  r = wine().wine({exe(), "-port", "COM200"}, "", dir.path());
  EXPECT_EQ(r.status, 1) << "no port opened";

  // No port in the registry and none that opens: nothing to try.
  ASSERT_TRUE(wine().clearSerialMap());
  wine().unmapCom(3);
  wine().unmapCom(5);
  r = wine().wine({exe()}, "", dir.path());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Нечего пробовать. Укажите порт руками:  quorvel.exe -port COM7\n"), std::string::npos)
      << r.out;
  r = wine().wine({exe(), "-list"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << "the list was asked for and shown";
}

// -send with the adapter pulled once the command is through: the port that
// stopped is said with its reason instead of an empty answer, exit 1.
TEST_F(WindowsAnswers, APortThatDiesAfterTheSendIsSaid) {
  Board board({.kind = lampsim::dialect::silent, .unplugAfter = 5});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  auto r = wine().wine({exe(), "-port", "COM5", "-send", "RED\\r\\n"}, "", dir.path());
  EXPECT_EQ(r.status, 1) << r.out;
  auto log = support::lines(dir.read("quorvel.log").value_or(""));
  ASSERT_GE(log.size(), 2u) << r.out;
  EXPECT_EQ(log[log.size() - 2], "Отправляю \"RED..\"  [52 45 44 0D 0A]");
  const std::string stopped = "Порт перестал отвечать: ";
  EXPECT_TRUE(log.back().starts_with(stopped) && log.back().size() > stopped.size()) << log.back();
}

// A board that floods the line during -send's answer window: the answer
// shows the first bytes and the exact count of the rest.
TEST_F(WindowsAnswers, AFloodedAnswerKeepsItsStartAndCountsTheRest) {
  Board board({.kind = lampsim::dialect::silent});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  lampsim::Bytes flood(96 * 1024);
  for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<std::uint8_t>(i * 7 % 251);
  std::thread flooder([&] {
    if (board.waitForBytes(1, 120s)) board.send(flood);
  });
  auto r = wine().wine({exe(), "-port", "COM5", "-send", "F"}, "", dir.path());
  flooder.join();
  EXPECT_EQ(r.status, 0) << r.out;
  auto log = support::lines(dir.read("quorvel.log").value_or(""));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Ответ: " + text::quote(lampsim::Bytes(flood.begin(), flood.begin() + 4096)) +
                            " … и ещё " + std::to_string(flood.size() - 4096) + " байт");
}

// Ctrl+C at the console in the middle of the sweep ends the run with the
// code Windows gives an interrupted console program, STATUS_CONTROL_C_EXIT
// (a Unix shell sees its low byte, 58), never with 0, which would say the
// run did its job; the port has its old speed back.
TEST_F(WindowsAnswers, CtrlCMidSweepIsNoSuccess) {
  Board board({.kind = lampsim::dialect::letters});
  wine().mapCom(5, board.path());
  ASSERT_TRUE(support::changeLineSettings(board.path(), [](termios& t) {
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
  }));
  support::tempDir dir;
  // The shell ignores the interrupt, so it lives on to tell the status.
  support::tmuxSession term(
      dir, "trap \"\" INT; wine " + exe() + " -port COM5 -listen 0 -pause 50; echo \"[status $?]\"; sleep 60",
      wine().env());
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.shows("  3. [", 60s)) << term.screen();
  term.press("C-c");
  ASSERT_TRUE(term.shows("[status ", 30s)) << term.screen();
  EXPECT_NE(term.screen().find("[status 58]"), std::string::npos) << term.screen();
  auto after = support::lineSettings(board.path());
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(::cfgetospeed(&*after), B19200);
}

// The port's own settings, as another program (or the Device Manager) left
// them, are back once quorvel.exe is done with it: speed, data bits, parity
// and stop bits, after a normal end. (A pseudo-terminal keeps 8 data bits
// and no parity whatever it is told; its speed and stop bits show the
// difference.)
TEST_F(WindowsAnswers, ThePortIsHandedBackAsFound) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  ASSERT_TRUE(support::changeLineSettings(board.path(), [](termios& t) {
    t.c_cflag |= CSTOPB;
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
  }));
  auto before = support::lineSettings(board.path());
  ASSERT_TRUE(before.has_value());
  ASSERT_EQ(::cfgetospeed(&*before), B19200);
  ASSERT_NE(before->c_cflag & CSTOPB, 0u);
  support::tempDir dir;
  auto r = wine().wine({exe(), "-port", "COM5", "-send", "RED\\r\\n"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  // The run did set its own line: the board heard the command at 9600.
  EXPECT_EQ(board.lineSpeed(), 9600u);
  auto after = support::lineSettings(board.path());
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(::cfgetospeed(&*after), B19200);
  EXPECT_EQ(::cfgetispeed(&*after), ::cfgetispeed(&*before));
  constexpr tcflag_t line = CSIZE | PARENB | PARODD | CSTOPB;
  EXPECT_EQ(after->c_cflag & line, before->c_cflag & line);
}

// The off search's lighting command that did not go out (the adapter
// pulled while the sweep listens for a greeting) is said in one line before
// the rows.
TEST_F(WindowsAnswers, ALightingCommandThatDidNotGoOutIsSaid) {
  Board board({.kind = lampsim::dialect::words});
  support::tempDir dir;
  // Each of the 55 rows then fails after Wine's write time-out: some 45 s.
  sweepOn(board, dir, {"-off", "-listen", "1", "-pause", "50"}, "\r\n", "Слушаю 1 секунд", 180s);
  auto all = support::lines(dir.read("quorvel.log").value_or(""));
  auto search =
      std::find(all.begin(), all.end(), "Ищу выключение. Сначала зажгу лампу, чтобы было что гасить.");
  ASSERT_NE(search, all.end());
  ASSERT_LT(search + 2, all.end());
  const std::string head = "Лампу зажечь не вышло — команда RED не ушла в порт: ";
  EXPECT_TRUE(search[1].starts_with(head) && search[1].size() > head.size()) << search[1];
  EXPECT_TRUE(search[2].starts_with("  1. [")) << search[2];
}

// Manual mode: a typed line longer than console input keeps is said to be
// cut before its start goes out.
TEST_F(WindowsAnswers, AManualModeLineCutAtTheInputLimitIsSaid) {
  Board board({.kind = lampsim::dialect::chatty});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  const std::string cut(64 * 1024 + 100, 'C');
  auto r = wine().wine({exe(), "-port", "COM5", "-repl"}, cut + "\r\n:q\r\n", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  auto all = support::lines(dir.read("quorvel.log").value_or(""));
  auto sent = std::find_if(all.begin(), all.end(), [](const std::string& l) { return l.starts_with("→ "); });
  ASSERT_NE(sent, all.end());
  ASSERT_NE(sent, all.begin());
  EXPECT_EQ(sent[-1], "строка длиннее 65536 байт — уходит только её начало");
}

}  // namespace
