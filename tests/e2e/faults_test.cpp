// Faults end to end: the built quorvel against the simulated board while
// something around it goes wrong. The adapter is pulled, standard input ends
// or is missing altogether, a typed line is huge or not UTF-8, the log can't
// be written, the reader of standard output goes away, an interrupt arrives.
// Whatever happens the run neither hangs nor spins, and every line it showed
// is in the log. Each run pays the port's 2 s settle time, so the runs are
// few and short (-listen 0, small -pause) unless the fault needs a window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "support.h"
#include "texts.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;
using lampsim::dialect;
using lines = std::vector<std::string>;

using support::enterPrompt;
const std::string failedWrite = "не отправилось: ";
const std::string okAnswer = "← \"OK..\"  [4F 4B 0D 0A]";
using support::closingLines;
const auto& helpLines = support::replHelp;

using support::fromOpen;
using support::joined;

support::runSpec quorvelRun(const Board& board, const support::tempDir& dir, lines options, std::string input = {}) {
  return support::quorvelOn(board.path(), dir, std::move(options), std::move(input));
}

lines logFromOpen(const support::tempDir& dir) { return fromOpen(dir.read("quorvel.log").value_or("")); }

// Not hung (killed at the time-out), not spinning: a run that mostly waits
// on the port, a sleep or its input uses a small part of its wall time.
void expectCalm(const support::runResult& r) {
  EXPECT_FALSE(r.timedOut) << "hung; output so far:\n" << r.out;
  EXPECT_LT(r.cpuSeconds, r.wallSeconds / 4) << "spinning: cpu " << r.cpuSeconds << " s of " << r.wallSeconds << " s";
}

// The console without manual mode's prompts, which it alone shows.
std::string withoutPrompts(const std::string& out) {
  std::string shown;
  for (std::size_t at = 0; at < out.size();) {
    if (out.compare(at, 2, "> ") == 0 && (at == 0 || out[at - 1] == '\n')) {
      at += 2;
      continue;
    }
    auto lf = out.find('\n', at);
    auto end = lf == std::string::npos ? out.size() : lf + 1;
    shown.append(out, at, end - at);
    at = end;
  }
  return shown;
}

// Ended by itself, normally, and everything it showed is in the log: the
// console holds the logged lines (and manual mode's prompts) and then the
// Enter pause.
void expectNormalEnd(const support::runResult& r, const support::tempDir& dir) {
  EXPECT_EQ(r.status, 0) << "signal " << r.signal << "\n" << r.err;
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(withoutPrompts(r.out), *log + support::enterPromptAtEnd);
}

bool isRowLine(const std::string& l) { return l.size() > 5 && l[3] == '.' && l[4] == ' ' && l[5] == '['; }

// The adapter is pulled while the sweep listens for a greeting: the window
// is not spun through (the hang-up ends it), every row then fails at once,
// and the closing question meets the end of input.
TEST(Faults, PortVanishesDuringTheGreeting) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto how = quorvelRun(board, dir, {"-listen", "5", "-pause", "100"});
  std::atomic<bool> pulled = false;
  how.watch = [&](std::string_view out) {
    if (!pulled && out.find("Слушаю 5 секунд") != std::string_view::npos) board.unplug(), pulled = true;
  };
  auto r = support::run(how);
  ASSERT_TRUE(pulled);
  expectCalm(r);
  expectNormalEnd(r, dir);
  EXPECT_TRUE(board.received().empty());

  auto log = logFromOpen(dir);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(lines(log.begin() + 1, log.begin() + 4),
            (lines{"", "Слушаю 5 секунд — плата обычно здоровается при включении.",
                   "Молчит. Это нормально: большинство таких прошивок ничего не печатают."}));
  std::size_t rows = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (!isRowLine(log[i])) continue;
    ++rows;
    ASSERT_LT(i + 1, log.size());
    EXPECT_TRUE(log[i + 1].starts_with("     " + failedWrite)) << log[i] << "\n" << log[i + 1];
  }
  EXPECT_EQ(rows, 38u);
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(lines(log.end() - 5, log.end()),
            joined({{"Ничего не поменялось.",
                     "Тогда попробуйте другую скорость: quorvel -port " + board.path() + " -baud 115200",
                     "и, если снова ничего, -baud 19200, -baud 57600, -baud 38400."},
                    closingLines}))
      << "the empty answer at end of input";
}

// Pulled while the one-shot send listens for its answer: the 2 s window ends
// on the hang-up and the answer line still closes the run.
TEST(Faults, PortVanishesDuringAOneShotSend) {
  Board board({.kind = dialect::silent});
  support::tempDir dir;
  std::thread puller([&] {
    if (board.waitForBytes(5, 30s)) board.unplug();
  });
  auto r = support::run(quorvelRun(board, dir, {"-send", "RED\\r\\n"}));
  puller.join();
  expectCalm(r);
  expectNormalEnd(r, dir);
  EXPECT_EQ(support::hex(board.received()), "52 45 44 0D 0A");
  EXPECT_EQ(logFromOpen(dir), (lines{"Открыт " + board.path() + " на 9600 бод.",
                                     "Отправляю \"RED..\"  [52 45 44 0D 0A]", "Ответ: (ничего)"}));
}

// Pulled in manual mode after the first command: every later command fails
// and goes back to the prompt, and the end of input (no exit word typed)
// ends the mode.
TEST(Faults, PortVanishesInManualModeUntilInputEnds) {
  Board board({.kind = dialect::chatty, .answerDelay = 300ms});
  support::tempDir dir;
  std::thread puller([&] {
    if (board.waitForBytes(3, 30s)) board.unplug();
  });
  auto r = support::run(quorvelRun(board, dir, {"-repl"}, "AT\nRED\n\n"));
  puller.join();
  expectCalm(r);
  expectNormalEnd(r, dir);
  EXPECT_EQ(support::hex(board.received()), "41 54 0A");

  auto log = logFromOpen(dir);
  ASSERT_FALSE(log.empty());
  lines rest(log.begin() + 1, log.end());
  ASSERT_EQ(rest.size(), helpLines.size() + 5 + closingLines.size()) << r.out;
  EXPECT_EQ(lines(rest.begin(), rest.begin() + helpLines.size()), helpLines);
  auto at = rest.begin() + helpLines.size();
  EXPECT_EQ(at[0], "→ \"AT.\"  [41 54 0A]");
  EXPECT_EQ(at[1], "→ \"RED.\"  [52 45 44 0A]");
  EXPECT_TRUE(at[2].starts_with(failedWrite)) << at[2];
  EXPECT_EQ(at[3], "→ \".\"  [0A]");
  EXPECT_TRUE(at[4].starts_with(failedWrite)) << at[4];
  EXPECT_EQ(lines(at + 5, rest.end()), closingLines);
}

// Started with no standard input at all (descriptor 0 closed, so the log
// file is likely to get it): manual mode reads nothing and ends, the Enter
// pause returns, nothing is sent and the log holds each line once.
TEST(Faults, NoStandardInputAtAll) {
  Board board({.kind = dialect::chatty});
  support::tempDir dir;
  auto how = quorvelRun(board, dir, {"-repl"});
  how.noInput = true;
  auto r = support::run(how);
  expectCalm(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(board.received().empty());
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  // The console shows the prompt once, between the help and the closing.
  EXPECT_EQ(fromOpen(*log), joined({{"Открыт " + board.path() + " на 9600 бод."}, helpLines, closingLines}));
  auto closing = "\n" + closingLines[1] + "\n";
  ASSERT_TRUE(log->ends_with(closing));
  EXPECT_EQ(r.out, log->substr(0, log->size() - closing.size()) + "> " + closing + support::enterPromptAtEnd);
}

// A line of 10 MB and bytes that are not UTF-8, typed into manual mode: both
// are sent as bytes, shown whole, and the mode goes on to the exit word.
TEST(Faults, HugeAndInvalidLinesInManualMode) {
  Board board({.kind = dialect::chatty});
  support::tempDir dir;
  const std::string invalid = "\xFF\xFE\xC0\x80 \xD0";  // stray bytes, an overlong NUL, a cut-off letter
  const std::size_t huge = 10 * 1024 * 1024;
  auto how = quorvelRun(board, dir, {"-repl"}, invalid + "\n" + std::string(huge, 'Z') + "\n:q\n");
  how.timeout = 120s;
  auto r = support::run(how);
  ASSERT_FALSE(r.timedOut);
  expectNormalEnd(r, dir);

  auto received = board.received();
  const std::string first = invalid + "\n";
  ASSERT_GE(received.size(), first.size());
  EXPECT_EQ(std::string(received.begin(), received.begin() + first.size()), first);
  // Whatever part of the big line the line took is all 'Z'.
  EXPECT_TRUE(std::all_of(received.begin() + first.size(), received.end(), [](auto b) { return b == 'Z'; }));

  auto log = logFromOpen(dir);
  ASSERT_GE(log.size(), 1 + helpLines.size() + 3);
  auto at = log.begin() + 1 + helpLines.size();
  EXPECT_EQ(at[0], "→ \".... ..\"  [FF FE C0 80 20 D0 0A]");
  EXPECT_EQ(at[1], okAnswer);
  // The big line is shown whole: one character of projection and three of
  // hexadecimal (less one) per byte, the line feed included.
  const std::size_t n = huge + 1;
  EXPECT_EQ(at[2].size(), std::string("→ \"").size() + n + std::string("\"  [").size() + 3 * n - 1 + 1);
  EXPECT_TRUE(at[2].starts_with("→ \"ZZZZ")) << at[2].substr(0, 40);
  EXPECT_TRUE(at[2].ends_with("5A 5A 0A]"));
  EXPECT_EQ(lines(log.end() - 2, log.end()), closingLines);
}

// The log can't be written: the console carries the whole run and the run
// ends as usual. A directory or a file that can't be opened for writing
// gives the console note; a full disk (the log a link to /dev/full) opens
// fine and loses every write without a word.
enum class logFault { directory, readOnly, fullDisk };

std::string nameOf(logFault f) {
  switch (f) {
    case logFault::directory: return "Directory";
    case logFault::readOnly: return "ReadOnlyFile";
    case logFault::fullDisk: return "FullDisk";
  }
  return "?";
}
void PrintTo(logFault f, std::ostream* os) { *os << nameOf(f); }

class LogFaults : public testing::TestWithParam<logFault> {};

// Makes a file unwritable even for root: the immutable attribute. Undone at
// the end so the directory can be removed.
class immutable {
 public:
  explicit immutable(const std::string& path) : path_(path) { set(true); }
  ~immutable() {
    if (done_) set(false);
  }
  bool done() const { return done_; }

 private:
  void set(bool on) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      done_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && on;
    }
    ::close(fd);
  }
  std::string path_;
  bool done_ = false;
};

TEST_P(LogFaults, ConsoleGoesOnAndTheRunEndsNormally) {
  Board board({.kind = dialect::chatty});
  support::tempDir dir;
  const std::string logPath = dir.file("quorvel.log");
  const std::string earlier = "an earlier run\n";
  std::optional<immutable> locked;
  bool noted = true;  // the console note of a log that can't be opened
  switch (GetParam()) {
    case logFault::directory:
      ASSERT_EQ(::mkdir(logPath.c_str(), 0755), 0);
      break;
    case logFault::readOnly: {
      dir.write("quorvel.log", earlier);
      ASSERT_EQ(::chmod(logPath.c_str(), 0444), 0);
      // Root writes to a read-only file all the same; the immutable
      // attribute stops root too, where the file system has it.
      int probe = ::open(logPath.c_str(), O_WRONLY | O_CLOEXEC);
      if (probe >= 0) {
        ::close(probe);
        locked.emplace(logPath);
        if (!locked->done()) GTEST_SKIP() << "running as root where files can't be made immutable";
      }
      break;
    }
    case logFault::fullDisk:
      ASSERT_EQ(::symlink("/dev/full", logPath.c_str()), 0);
      noted = false;
      break;
  }

  auto r = support::run(quorvelRun(board, dir, {"-repl"}, "RED\n:q\n"));
  expectCalm(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(support::hex(board.received()), "52 45 44 0A");

  const std::string note = "(не могу писать quorvel.log: ";
  std::size_t notes = 0;
  for (auto at = r.out.find(note); at != std::string::npos; at = r.out.find(note, at + 1)) ++notes;
  EXPECT_EQ(notes, noted ? 1u : 0u) << r.out;
  EXPECT_EQ(fromOpen(withoutPrompts(r.out)),
            joined({{"Открыт " + board.path() + " на 9600 бод."}, helpLines, {"→ \"RED.\"  [52 45 44 0A]", okAnswer},
                    closingLines, {"", "Нажмите Enter, чтобы закрыть окно…"}}));

  struct stat st {};
  switch (GetParam()) {
    case logFault::directory:
      ASSERT_EQ(::stat(logPath.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      break;
    case logFault::readOnly:
      EXPECT_EQ(dir.read("quorvel.log"), earlier);
      break;
    case logFault::fullDisk:
      ASSERT_EQ(::lstat(logPath.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, LogFaults, testing::Values(logFault::directory, logFault::readOnly, logFault::fullDisk),
                         [](const auto& info) { return nameOf(info.param); });

// The reader of standard output goes away after the banner: every console
// write fails from then on, which must neither kill the run (SIGPIPE) nor
// stop the log, which ends with the verdict and the closing lines.
TEST(Faults, ReaderOfStandardOutputGoesAwayMidSweep) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto how = quorvelRun(board, dir, {"-listen", "0", "-pause", "20"}, "26\n");
  how.closeOutputAt = " СМОТРИТЕ НА ЛАМПУ";
  auto r = support::run(how);
  expectCalm(r);
  EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
  EXPECT_EQ(r.status, 0);

  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_TRUE(log->starts_with(r.out)) << "the console showed what the log lacks";
  EXPECT_NE(r.out.find(" СМОТРИТЕ НА ЛАМПУ"), std::string::npos);
  auto all = fromOpen(*log);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), isRowLine), 38);
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(lines(all.end() - 5, all.end()),
            joined({{"", "ЗАПИСАНО: лампа отвечает на [слово] RED → \"RED..\"  [52 45 44 0D 0A]",
                     "Этого достаточно, чтобы касса научилась ей управлять."},
                    closingLines}));
}

// An interrupt in the middle of the sweep ends the run there; the log holds
// every line the console showed, and nothing more.
TEST(Faults, InterruptMidSweepKeepsEveryShownLine) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto how = quorvelRun(board, dir, {"-listen", "0", "-pause", "1000"});
  how.closeInput = false;  // the question is never reached
  how.signalAt = "  2. [";
  how.signalDelay = 100ms;  // inside row 2's answer window
  how.signal = SIGINT;
  auto r = support::run(how);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, SIGINT);

  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(*log, r.out);
  auto all = fromOpen(*log);
  auto lastRow = std::find_if(all.rbegin(), all.rend(), isRowLine);
  ASSERT_NE(lastRow, all.rend()) << *log;
  EXPECT_TRUE(lastRow->starts_with("  2. [")) << *lastRow;
}

// An interrupt while a line is on its way to the log. The log is a FIFO whose
// buffer the test has filled, so the write of the first line waits until the
// test drains it, and the interrupt comes in that wait: the run may end only
// once the line the console shows is in the log.
TEST(Faults, InterruptWhileALogWriteWaits) {
  support::tempDir dir;
  const std::string fifo = dir.file("quorvel.log");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int drain = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(drain, 0);
  int fill = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fill, 0);
  const std::string page(4096, '#');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(fill, page.data(), page.size())) > 0;) filled += static_cast<std::size_t>(n);
  ::close(fill);
  ASSERT_GT(filled, 0u);

  // Once the first line is on the console (and the interrupt sent), drain
  // the FIFO until the program has let go of it.
  std::atomic<bool> shown = false;
  std::string drained;
  std::thread drainer([&] {
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!shown && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    char buf[8192];
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{drain, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::read(drain, buf, sizeof buf);
      if (n > 0) drained.append(buf, static_cast<std::size_t>(n));
      else if (n == 0) break;  // no writer left: the program has ended
    }
  });

  support::runSpec how;
  how.args = {support::quorvelBin(), "-port", "/dev/ttyNOPE"};
  how.cwd = dir.path();
  how.timeout = 20s;
  how.watch = [&](std::string_view out) {
    if (out.find('\n') != std::string_view::npos) shown = true;
  };
  how.signalAt = "\n";
  how.signal = SIGINT;
  auto r = support::run(how);
  drainer.join();
  ::close(drain);

  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, SIGINT);
  ASSERT_GE(drained.size(), filled);
  EXPECT_EQ(drained.substr(0, filled), std::string(filled, '#'));
  EXPECT_FALSE(r.out.empty());
  EXPECT_EQ(drained.substr(filled), r.out) << "a line the console showed is missing from the log";
}

}  // namespace
