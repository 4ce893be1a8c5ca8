// What a technician sees and types at a real terminal (tmux): keys pressed
// too early, the program's own terminal given as the port, the end of input
// typed at the Enter pause.
#include <gtest/gtest.h>

#include <string>

#include "board.h"
#include "catalogue.h"
#include "support.h"
#include "texts.h"
#include "tmux.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;
using lampsim::dialect;

std::string quorvel() { return support::quorvelBin(); }

// Enter pressed while the rows are still going is no answer: the number
// typed at the question is recorded, and one Enter then closes the run.
TEST(Console, KeysPressedDuringTheSweepAreNoAnswer) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  support::tmuxSession term(
      dir, quorvel() + " -port " + board.path() + " -listen 0 -pause 300; echo \"[status $?]\"; sleep 60");
  ASSERT_TRUE(term.started());
  // The keys go in once the sweep has begun (row 1 has reached the board)
  // and while 37 rows, 300 ms apart, are still to go.
  ASSERT_TRUE(board.waitForBytes(3, 30s)) << term.screen();
  term.press("Enter");
  term.type("7");
  term.press("Enter");
  std::size_t whole = 0;
  for (const auto& c : quorvel::catalogue()) whole += c.send.size();
  EXPECT_LT(board.received().size(), whole) << "the keys came after the last row";
  ASSERT_TRUE(term.shows("(если ни на каком — просто нажмите Enter)")) << term.screen();
  // The answer is typed once the program reads it, not while it still drops
  // the keys typed ahead (answerAndClose waits for that).
  support::answerAndClose(term, dir, "26", support::redRecorded);
}

// An Enter pressed while -send listens for its answer is no Enter for the
// pause that follows: the window stays until the next one.
TEST(Console, EnterDuringTheSendsAnswerWindowDoesNotCloseTheWindow) {
  Board board({.kind = dialect::silent});
  support::tempDir dir;
  support::tmuxSession term(
      dir, quorvel() + " -port " + board.path() + " -send \"RED\\r\\n\"; echo \"[status $?]\"; sleep 60");
  ASSERT_TRUE(term.started());
  // The command has arrived: the program now listens for 2 s. It is held
  // there while the Enter reaches the terminal, so the Enter comes inside
  // the window however busy the machine.
  ASSERT_TRUE(board.waitForBytes(5, 30s)) << term.screen();
  ASSERT_TRUE(term.hold(true));
  term.press("Enter");
  const bool queued = term.inputQueued();
  ASSERT_TRUE(term.hold(false));
  ASSERT_TRUE(queued) << term.screen();
  ASSERT_TRUE(term.shows("Нажмите Enter, чтобы закрыть окно…")) << term.screen();
  EXPECT_FALSE(term.shows("[status", 2s)) << "the early Enter closed the window:\n" << term.screen();
  ASSERT_TRUE(term.readsInput()) << term.screen();
  term.press("Enter");
  EXPECT_TRUE(term.shows("[status 0]")) << term.screen();
}

// The program's own terminal given as the port, by its name or as /dev/tty:
// refused before anything about it changes, with the reason and advice, and
// the Enter pause still takes the Enter that ends the run.
TEST(Console, TheProgramsOwnTerminalIsNoPort) {
  for (std::string port : {"$(tty)", "/dev/tty"}) {
    SCOPED_TRACE(port);
    support::tempDir dir;
    support::tmuxSession term(dir, "stty -g > before; " + quorvel() + " -port " + port +
                                       "; echo \"[status $?]\"; stty -g > after; echo \"[saved]\"; sleep 60");
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.shows("Нажмите Enter, чтобы закрыть окно…")) << term.screen();
    EXPECT_TRUE(
        term.shows(": это терминал, в котором работает сама программа, а не порт лампы\n"
                   "Если порт виден в списке quorvel -list, укажите его явно: quorvel -port /dev/ttyUSB0"))
        << term.screen();
    ASSERT_TRUE(term.readsInput()) << term.screen();
    term.press("Enter");
    ASSERT_TRUE(term.shows("[status 1]")) << term.screen();
    // The settings after the run are read once the shell has written them.
    ASSERT_TRUE(term.shows("[saved]")) << term.screen();
    auto before = dir.read("before"), after = dir.read("after");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*after, *before) << "the terminal's settings changed";
  }
}

// The end of input typed at the Enter pause (Ctrl+D) ends the prompt's line,
// so what the shell prints next starts a line of its own.
TEST(Console, EndOfInputAtTheEnterPauseEndsTheLine) {
  support::tempDir dir;
  support::tmuxSession term(dir, quorvel() + " -port /dev/ttyNOPE; echo \"[status $?]\"; sleep 60");
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.shows("Нажмите Enter, чтобы закрыть окно…")) << term.screen();
  ASSERT_TRUE(term.readsInput()) << term.screen();
  term.press("C-d");
  EXPECT_TRUE(term.shows("Нажмите Enter, чтобы закрыть окно…\n[status 1]")) << term.screen();
}

}  // namespace
