// What the closing question records, end to end: only an answer someone gave.
// The end of input is no answer, a closed terminal ends the run, keys dropped
// before the question are said to be dropped, and a number naming a row that
// never went out is no verdict. The built quorvel against the simulated board;
// what a person types is played in tmux.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "board.h"
#include "catalogue.h"
#include "serial.h"
#include "support.h"
#include "text.h"
#include "texts.h"
#include "tmux.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;
using lampsim::dialect;
using lines = std::vector<std::string>;
using support::closingLines;
using support::joined;

const lines questionLines = {
    "",
    "Перебор закончен. На каком номере поменялся свет?",
    "(если ни на каком — просто нажмите Enter)",
};
const std::string noAnswer = "Ответа нет: ввод закончился, на вопрос никто не ответил.";
const std::string typedTooEarly =
    "То, что вы набрали во время перебора, не засчитано: наберите номер сейчас и нажмите Enter.";

// The log's last n lines.
lines tail(const std::string& log, std::size_t n) {
  auto all = support::lines(log);
  if (all.size() < n) return all;
  return lines(all.end() - static_cast<long>(n), all.end());
}

// Piped or redirected standard input at the question: what ended the input
// decides the record. Nothing at all (an empty pipe, /dev/null as from a
// file manager) is no answer, with no advice; Enter alone is "nothing
// changed" with its advice; own words are logged as text a reader sees
// whole (valid UTF-8, an arrow key's escape sequence written out).
TEST(Answer, WhatTheQuestionRecordsFromInputThatIsNoTerminal) {
  struct answerCase {
    const char* name;
    std::vector<std::string> options;
    std::string input;      // written to a pipe, which is then closed
    std::string inputFile;  // or standard input read from this file
    lines record;           // the lines between the question and the closing lines
  };
  const answerCase cases[] = {
      {"empty pipe", {}, "", "", {noAnswer}},
      {"/dev/null, off search", {"-off"}, "", "/dev/null", {noAnswer}},
      {"Enter alone",
       {},
       "\n",
       "",
       {"Ничего не поменялось.", "Тогда попробуйте другую скорость: quorvel -port ",
        "и, если снова ничего, -baud 19200, -baud 57600, -baud 38400."}},
      {"own words with an arrow key and cp1251 bytes",
       {},
       "\x1B[A \xEC\xE8\xE3\xED\xF3\xEB\xE0 на 12\n",
       "",
       {"ЗАПИСАНО (своими словами): \\x1B[A \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD на 12"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board({.kind = dialect::silent});
    support::tempDir dir;
    std::vector<std::string> options = {"-listen", "0", "-pause", "20"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    auto how = support::quorvelOn(board.path(), dir, options, c.input, 90s);
    how.inputFile = c.inputFile;
    auto r = support::run(how);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    auto log = dir.read("quorvel.log");
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(r.out, *log + support::enterPromptAtEnd);
    EXPECT_TRUE(text::validUtf8(*log));

    auto got = tail(*log, questionLines.size() + c.record.size() + closingLines.size());
    auto want = joined({questionLines, c.record, closingLines});
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      // The advice line names the port; its start is what it says.
      EXPECT_TRUE(got[i].starts_with(want[i])) << "line " << i << ": " << got[i];
      if (want[i].empty()) {
        EXPECT_TRUE(got[i].empty()) << got[i];
      }
    }
  }
}

// The terminal standard input comes from goes away (its window closed)
// without a hang-up signal reaching the program: at the question, while the
// program waits for the answer (the read fails), or before it (the read
// finds the terminal already hung up). Either way the run ends there as a
// hang-up ends it: no answer is made up, the log stops at the question, and
// the port is released.
TEST(Answer, AClosedTerminalAtTheQuestionEndsTheRunAsAHangUp) {
  struct closeCase {
    const char* when;
    std::string closeAt;  // the terminal is closed once the output shows this
  };
  const closeCase cases[] = {
      {"while the question waits", questionLines[2]},
      {"during the sweep, before the question", " 30. ["},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    Board board({.kind = dialect::words});
    support::tempDir dir;
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Only this test holds the far side: closing it is closing the window.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::close(slave);
    // The program opens the terminal by name; it is not its controlling
    // terminal, so closing it sends no signal.
    auto how = support::quorvelOn(board.path(), dir, {"-listen", "0", "-pause", "20"});
    how.inputFile = name;
    std::atomic<bool> closed = false;
    how.watch = [&](std::string_view out) {
      if (!closed && out.find(c.closeAt) != std::string_view::npos) {
        ::close(master);
        closed = true;
      }
    };
    auto r = support::run(how);
    if (!closed) ::close(master);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, SIGHUP) << "status " << r.status;

    auto log = dir.read("quorvel.log");
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(r.out, *log) << "the Enter pause was reached";
    EXPECT_EQ(tail(*log, 3), questionLines) << "something was recorded after the question";
    EXPECT_TRUE(board.waitForClose(5s));
    auto again = serial::ProbeOpen(board.path());
    EXPECT_TRUE(again.has_value()) << again.error().Message();
  }
}

// The board pulls its own adapter once row 1 (3 bytes) is through: the
// technician's 26 names a row that never went out, so no verdict is
// recorded for it, and the log says why. Row 1 went out, so the question is
// asked.
TEST(Answer, ANumberNamingARowThatWasNotSentRecordsNoVerdict) {
  Board board({.kind = dialect::words, .unplugAfter = 3});
  support::tempDir dir;
  auto how = support::quorvelOn(board.path(), dir, {"-listen", "0", "-pause", "100"}, "26\n", 90s);
  auto r = support::run(how);
  EXPECT_EQ(board.received().size(), 3u);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << "rows went out, and the question was answered";
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(r.out, *log + support::enterPromptAtEnd);

  auto all = support::lines(*log);
  auto row26 =
      std::find_if(all.begin(), all.end(), [](const std::string& l) { return l.starts_with(" 26. ["); });
  ASSERT_NE(row26, all.end());
  ASSERT_NE(row26 + 1, all.end());
  EXPECT_TRUE(row26[1].starts_with("     не отправилось: ")) << row26[1];
  EXPECT_EQ(tail(*log, 6), joined({questionLines, {support::row26NotRecorded}, closingLines}));
  EXPECT_EQ(log->find("ЗАПИСАНО: лампа"), std::string::npos);
}

std::string sweepCommand(const support::tempDir& dir, const Board& board, const std::string& options) {
  return support::besideItsLog(support::quorvelBin(), dir.path()) + " -port " + board.path() + " -listen 0 " +
         options + "; echo \"[status $?]\"; sleep 60";
}

// Digits typed at the terminal during the sweep, without Enter, stay on the
// screen but are no answer: the program says so before it reads, and the
// number typed then is the one recorded. The note is for the console only.
TEST(Answer, KeysDroppedBeforeTheQuestionAreSaid) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  // Rows 200 ms apart: the keys go in once row 1 has reached the board, and
  // while the rest of the sweep, some 7 s, is still to go.
  support::tmuxSession term(dir, sweepCommand(dir, board, "-pause 200"));
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(board.waitForBytes(3, 30s)) << term.screen();
  term.type("26");
  std::size_t whole = 0;
  for (const auto& c : quorvel::catalogue()) whole += c.send.size();
  EXPECT_LT(board.received().size(), whole) << "the keys came after the last row";
  ASSERT_TRUE(term.shows(questionLines[2] + "\n" + typedTooEarly, 60s)) << term.screen();
  support::answerAndClose(term, dir, "26", support::redRecorded);
  EXPECT_EQ(dir.read("quorvel.log").value_or("").find(typedTooEarly), std::string::npos)
      << "the note reached the log";
}

// Ctrl+D at the question of the search for the off command, with nothing
// typed before: no note about dropped keys, and no answer is recorded as
// none, without the advice that presumes the lamp was watched.
TEST(Answer, EndOfInputTypedAtTheQuestionIsNoAnswer) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  support::tmuxSession term(dir, sweepCommand(dir, board, "-pause 20 -off"));
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.shows(questionLines[2], 60s)) << term.screen();
  // Ctrl+D pressed before the program reads would be dropped with the keys
  // typed ahead, and the run would wait for ever.
  ASSERT_TRUE(term.readsInput()) << term.screen();
  term.press("C-d");
  ASSERT_TRUE(term.shows("Нажмите Enter, чтобы закрыть окно…")) << term.screen();
  EXPECT_EQ(term.screen().find(typedTooEarly), std::string::npos) << term.screen();
  ASSERT_TRUE(term.readsInput()) << term.screen();
  term.press("Enter");
  EXPECT_TRUE(term.shows("[status 0]")) << term.screen();
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(tail(*log, 6), joined({questionLines, {noAnswer}, closingLines}));
}

}  // namespace
