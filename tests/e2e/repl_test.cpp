// The manual mode end to end: a piped script of typed lines against the
// simulated board; what the board receives and what the log holds.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board.h"
#include "support.h"
#include "texts.h"

namespace {

using namespace std::chrono_literals;

using support::closingLines;
const auto& helpLines = support::replHelp;
const std::string ok = "← \"OK..\"  [4F 4B 0D 0A]";

using support::bytesOf;
using support::joined;

// The log from the line that reports the open port on; the port list before
// it is not this mode's business.
std::vector<std::string> logFromOpen(const support::tempDir& dir) {
  return support::fromOpen(dir.read("quorvel.log").value_or(""));
}

support::runSpec replRun(const lampsim::Board& board, const support::tempDir& dir, std::string script) {
  return support::quorvelOn(board.path(), dir, {"-repl"}, std::move(script));
}

TEST(Repl, ScriptOfTypedLines) {
  lampsim::Board board({.kind = lampsim::dialect::chatty});
  support::tempDir dir;
  // The chatty board answers "OK\r\n" to every line that ends with LF.
  std::string script =
      "\n"            // 0A
      "  \n"          // 20 20 0A
      ":raw AT\\r\n"  // 41 54 0D, no LF: no answer
      "AT\\r\n"       // 41 54 0D 0A
      "ping\r\r\n"    // CRs at the end go: 70 69 6E 67 0A
      " :raw X\n"     // an ordinary line: blank and prefix are sent
      ":raw\n"        // no blank after the prefix: ordinary
      ":raw \n"       // nothing at all is written
      "EXIT\n"        // capitals: sent like any text
      "П\\x01\n"      // D0 9F 01 0A
      " :q \n"        // the end
      "AT\n";         // never sent: the Enter pause takes it
  auto r = support::run(replRun(board, dir, script));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);

  std::string wire = std::string("\n") + "  \n" + "AT\r" + "AT\r\n" + "ping\n" + " :raw X\n" + ":raw\n" +
                     "EXIT\n" + "\xD0\x9F\x01\n";
  EXPECT_EQ(board.received(), bytesOf(wire));

  const std::vector<std::string> exchange = {
      "→ \".\"  [0A]",
      ok,
      "→ \"  .\"  [20 20 0A]",
      ok,
      "→ \"AT.\"  [41 54 0D]",
      "→ \"AT..\"  [41 54 0D 0A]",
      ok,
      "→ \"ping.\"  [70 69 6E 67 0A]",
      ok,
      "→ \" :raw X.\"  [20 3A 72 61 77 20 58 0A]",
      ok,
      "→ \":raw.\"  [3A 72 61 77 0A]",
      ok,
      "→ (ничего)",
      "→ \"EXIT.\"  [45 58 49 54 0A]",
      ok,
      "→ \"....\"  [D0 9F 01 0A]",
      ok,
  };
  auto log = logFromOpen(dir);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log, joined({{log.front()}, helpLines, exchange, closingLines}));

  // The prompt reaches the console only, once per line read.
  std::size_t prompts = 0;
  for (std::size_t at = 0; (at = r.out.find("> ", at)) != std::string::npos; at += 2) ++prompts;
  EXPECT_EQ(prompts, 11u);
  EXPECT_EQ(dir.read("quorvel.log")->find("> "), std::string::npos);
}

TEST(Repl, EndOfInputEndsTheMode) {
  lampsim::Board board({.kind = lampsim::dialect::chatty});
  support::tempDir dir;
  // No exit word; the last line has no line feed and is still sent.
  auto r = support::run(replRun(board, dir, "AT\n\nRED"));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.received(), bytesOf("AT\n\nRED\n"));
  const std::vector<std::string> exchange = {
      "→ \"AT.\"  [41 54 0A]", ok, "→ \".\"  [0A]", ok, "→ \"RED.\"  [52 45 44 0A]", ok,
  };
  auto log = logFromOpen(dir);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log, joined({{log.front()}, helpLines, exchange, closingLines}));
}

// Each command listens for 700 ms. A board that answers well within them is
// heard under its own command; one that answers in the middle of the next
// command's window is heard there, and its answer to the last command is
// never shown. The delays keep 350 ms or more from every window's edge.
TEST(Repl, AnswerWindowIsSevenHundredMilliseconds) {
  struct row {
    const char* what;
    std::chrono::milliseconds answerAfter;
    std::vector<std::string> exchange;
  };
  const row rows[] = {
      {"answers after 300 ms", 300ms, {"→ \"A.\"  [41 0A]", ok, "→ \"B.\"  [42 0A]", ok}},
      {"answers after 1050 ms", 1050ms, {"→ \"A.\"  [41 0A]", "→ \"B.\"  [42 0A]", ok}},
  };
  // Both boards at once: each run spends two seconds opening its port.
  std::vector<std::unique_ptr<lampsim::Board>> boards;
  std::vector<std::unique_ptr<support::tempDir>> dirs;
  std::vector<std::future<support::runResult>> runs;
  for (const auto& r : rows) {
    boards.push_back(std::make_unique<lampsim::Board>(
        lampsim::config{.kind = lampsim::dialect::chatty, .answerDelay = r.answerAfter}));
    dirs.push_back(std::make_unique<support::tempDir>());
    runs.push_back(
        std::async(std::launch::async, support::run, replRun(*boards.back(), *dirs.back(), "A\nB\n:q\n")));
  }
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    auto r = runs[i].get();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(boards[i]->received(), bytesOf("A\nB\n"));
    auto log = logFromOpen(*dirs[i]);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log, joined({{log.front()}, helpLines, rows[i].exchange, closingLines}));
  }
}

// The adapter pulled inside a command's answer window: the port that
// stopped is said with its reason, and the mode goes on (the next command
// finds the port gone) until the exit word.
TEST(Repl, APortThatDiesInAWindowIsSaid) {
  // The board pulls its own adapter once "AT\n" is in, before X can follow.
  lampsim::Board board({.kind = lampsim::dialect::silent, .unplugAfter = 3});
  support::tempDir dir;
  auto r = support::run(replRun(board, dir, "AT\nX\n:q\n"));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  auto log = logFromOpen(dir);
  const std::size_t exchangeAt = 1 + helpLines.size();
  ASSERT_EQ(log.size(), exchangeAt + 4 + closingLines.size()) << r.out;
  EXPECT_EQ(log[exchangeAt], "→ \"AT.\"  [41 54 0A]");
  const std::string stopped = "Порт перестал отвечать: ";
  EXPECT_TRUE(log[exchangeAt + 1].starts_with(stopped) && log[exchangeAt + 1].size() > stopped.size())
      << log[exchangeAt + 1];
  EXPECT_EQ(log[exchangeAt + 2], "→ \"X.\"  [58 0A]");
  EXPECT_TRUE(log[exchangeAt + 3].starts_with("не отправилось: ")) << log[exchangeAt + 3];
}

// A typed line longer than console input keeps is said to be cut before
// its start goes out; a line of exactly the limit is not.
TEST(Repl, ALineCutAtTheInputLimitIsSaid) {
  lampsim::Board board({.kind = lampsim::dialect::chatty});
  support::tempDir dir;
  constexpr std::size_t limit = 64 * 1024;  // what console input keeps of a line
  const std::string whole(limit, 'B'), cut(limit + 100, 'C');
  auto r = support::run(replRun(board, dir, whole + "\n" + cut + "\n:q\n"));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  auto log = logFromOpen(dir);
  const std::string cutLine = "строка длиннее 65536 байт — уходит только её начало";
  std::vector<std::size_t> sent;  // where the "→" lines stand
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].starts_with("→ ")) sent.push_back(i);
  ASSERT_EQ(sent.size(), 2u) << r.out.substr(0, 2000);
  EXPECT_NE(log[sent[0] - 1], cutLine);
  EXPECT_EQ(log[sent[1] - 1], cutLine);
  EXPECT_EQ(support::count(log[sent[1]], "43 "), limit) << "the cut line's start, 64 KiB of it, goes out";
  EXPECT_EQ(std::count(log.begin(), log.end(), cutLine), 1);
}

// A write the system takes only in part (a line whose far side reads
// nothing, its buffer full): the failed send says how much went, and what
// that leaves in the board's buffer.
TEST(Repl, APartialWriteSaysWhatItLeavesBehind) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string path = ::ttyname(slave);
  ::close(slave);
  support::tempDir dir;
  // Nobody reads the far side: the first command fits in the line's
  // buffers, the second finds them nearly full.
  const std::string line(60000, 'D');
  auto r = support::run(support::quorvelOn(path, dir, {"-repl"}, line + "\n" + line + "\n:q\n"));
  ::close(master);
  ASSERT_FALSE(r.timedOut);
  auto log = logFromOpen(dir);
  auto failed = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.starts_with("не отправилось: ушло только ");
  });
  ASSERT_NE(failed, log.end()) << r.out.substr(0, 2000);
  ASSERT_NE(failed + 1, log.end());
  EXPECT_EQ(
      failed[1],
      "плата получила только начало команды: оно осталось у неё в буфере, и следующую команду она может "
      "принять вместе с ним");
}

}  // namespace
