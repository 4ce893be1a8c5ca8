// The log file end to end: what becomes of quorvel.log before, during and
// after a run of the built quorvel against the simulated board. A log that
// holds a verdict is kept before it is emptied, a file with another name is
// never written through, a log that vanishes during the run is said to be
// gone, the closing line names the folder the log really lies in, and a
// file-size limit is a full disk rather than a kill.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board.h"
#include "support.h"
#include "texts.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;
using lampsim::dialect;
using lines = std::vector<std::string>;

constexpr auto npos = std::string::npos;

// A short sweep whose answer is row 26, RED: the one verdict the board knows.
support::runSpec sweepRun(const Board& board, const support::tempDir& dir, std::string answer = "26\n") {
  return support::quorvelOn(board.path(), dir, {"-listen", "0", "-pause", "20"}, std::move(answer));
}

const std::string redVerdict = "ЗАПИСАНО: лампа отвечает на [слово] RED → \"RED..\"  [52 45 44 0D 0A]";

// Started under a file-size limit (ulimit -f in the shell that starts it,
// SIGXFSZ as the shell leaves it): the log stops at the limit mid-run, and
// the run goes on to its verdict on the console, says the log is incomplete
// and why, ends normally and gives the port back.
TEST(LogFile, AFileSizeLimitIsAFullDiskNotAKill) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto how = sweepRun(board, dir);
  // 1 block of 512 bytes: the limit falls inside the port list or the banner.
  how.args.insert(how.args.begin(), {"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\""});
  auto r = support::run(how);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
  EXPECT_EQ(r.status, 0) << r.err;
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->size(), 512u);
  EXPECT_TRUE(r.out.starts_with(*log));
  EXPECT_NE(r.out.find("\n" + redVerdict + "\n"), npos) << r.out;
  EXPECT_NE(r.out.find("\nВНИМАНИЕ: журнал этого запуска записан не полностью — файл слишком большой\n"),
            npos)
      << r.out;
  EXPECT_TRUE(board.waitForClose(5s));
}

}  // namespace
