// Faults end to end: the built quorvel against the simulated board while
// something around it goes wrong. The adapter is pulled, standard input ends
// or is missing altogether, a typed line is huge or not UTF-8, the log can't
// be written, the reader of standard output goes away, an interrupt arrives.
// Whatever happens the run neither hangs nor spins, and every line it showed
// is in the log. Each run pays the port's 2 s settle time, so the runs are
// few and short (-listen 0, small -pause) unless the fault needs a window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "serial.h"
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
using support::isRowLine;
using support::joined;

support::runSpec quorvelRun(const Board& board, const support::tempDir& dir, lines options,
                            std::string input = {}) {
  return support::quorvelOn(board.path(), dir, std::move(options), std::move(input));
}

lines logFromOpen(const support::tempDir& dir) { return fromOpen(dir.read("quorvel.log").value_or("")); }

// Not hung (killed at the time-out), not spinning: a run that mostly waits
// on the port, a sleep or its input uses a small part of its wall time.
void expectCalm(const support::runResult& r) {
  EXPECT_FALSE(r.timedOut) << "hung; output so far:\n" << r.out;
  EXPECT_LT(r.cpuSeconds, r.wallSeconds / 4)
      << "spinning: cpu " << r.cpuSeconds << " s of " << r.wallSeconds << " s";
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
void expectNormalEnd(const support::runResult& r, const support::tempDir& dir, int status = 0) {
  EXPECT_EQ(r.status, status) << "signal " << r.signal << "\n" << r.err;
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(withoutPrompts(r.out), *log + support::enterPromptAtEnd);
}

// The adapter is pulled while the sweep listens for a greeting: the window
// is not spun through (the hang-up ends it) and the greeting says the port
// stopped answering, with the system's reason, not that the board is quiet.
// Every row then fails at once, so nothing is asked: the log says nothing
// reached the port and what to do, and the run ends with status 1.
TEST(Faults, PortVanishesDuringTheGreeting) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto how = quorvelRun(board, dir, {"-listen", "5", "-pause", "100"}, "26\n");
  std::atomic<bool> pulled = false;
  how.watch = [&](std::string_view out) {
    if (!pulled && out.find("Слушаю 5 секунд") != std::string_view::npos) board.unplug(), pulled = true;
  };
  auto r = support::run(how);
  ASSERT_TRUE(pulled);
  expectCalm(r);
  EXPECT_EQ(r.status, 1) << "signal " << r.signal << "\n" << r.err;
  auto whole = dir.read("quorvel.log");
  ASSERT_TRUE(whole.has_value());
  // The 26 typed ahead answers no question: the Enter pause takes it.
  EXPECT_EQ(r.out, *whole + support::enterPrompt);
  EXPECT_TRUE(board.received().empty());

  auto log = logFromOpen(dir);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(lines(log.begin() + 1, log.begin() + 4),
            (lines{"", "Слушаю 5 секунд — плата обычно здоровается при включении.",
                   "Порт перестал отвечать: линия оборвана (устройство отключено)"}));
  EXPECT_EQ(std::count_if(log.begin(), log.end(), isRowLine), 38);
  EXPECT_EQ(support::rowsFailFrom(log), 1);
  ASSERT_GE(log.size(), 7u);
  EXPECT_TRUE(log[log.size() - 7].starts_with(" 38. [")) << log[log.size() - 7];
  EXPECT_EQ(lines(log.end() - 5, log.end()), joined({support::nothingSentLines(board.path()), closingLines}))
      << "nothing is asked when nothing went out";
}

// Pulled while the one-shot send listens for its answer: the 2 s window ends
// on the hang-up, which is said with its reason instead of an empty answer,
// and the run ends with status 1.
TEST(Faults, PortVanishesDuringAOneShotSend) {
  // The board pulls its own adapter once the command's 5 bytes are in.
  Board board({.kind = dialect::silent, .unplugAfter = 5});
  support::tempDir dir;
  auto r = support::run(quorvelRun(board, dir, {"-send", "RED\\r\\n"}));
  expectCalm(r);
  expectNormalEnd(r, dir, 1);
  EXPECT_EQ(support::hex(board.received()), "52 45 44 0D 0A");
  auto log = logFromOpen(dir);
  const std::string stopped = "Порт перестал отвечать: ";
  if (!log.empty() && log.back().starts_with(stopped) && log.back().size() > stopped.size())
    log.back() = stopped + "…";
  EXPECT_EQ(log, (lines{"Открыт " + board.path() + " на 9600 бод.", "Отправляю \"RED..\"  [52 45 44 0D 0A]",
                        stopped + "…"}));
}

// The adapter pulled in manual mode, before the first command (as soon as
// the line is set up, during the open's settle) or after it (inside its
// answer window, which says the port stopped): every command from then on
// fails with the system's reason and goes back to the prompt, and the mode
// ends by its exit word or by the end of input as usual.
TEST(Faults, PortVanishesInManualMode) {
  struct pullCase {
    const char* when;
    // The test pulls once this holds; or the board pulls its own adapter
    // after so many bytes (no scheduling can let the next command out first).
    std::function<bool(const Board&)> pullAt;
    std::optional<std::size_t> unplugAfter;
    std::string script;
    std::string received;  // what went out before the pull
    std::size_t wentOut;   // how many commands did
  };
  const std::vector<pullCase> cases = {
      {"before the first command",
       [](const Board& b) { return b.waitForLine(9600, 30s); },
       {},
       "AT\n:raw X\n\n:выход\n",
       "",
       0},
      {"after the first command", nullptr, 3, "AT\n:raw X\n\n", "41 54 0A", 1},
  };
  const lines sent = {"→ \"AT.\"  [41 54 0A]", "→ \"X\"  [58]", "→ \".\"  [0A]"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    // A board that never answers: however late the pull, no answer line.
    Board board({.kind = dialect::silent, .unplugAfter = c.unplugAfter});
    support::tempDir dir;
    std::thread puller([&] {
      if (c.pullAt && c.pullAt(board)) board.unplug();
    });
    auto r = support::run(quorvelRun(board, dir, {"-repl"}, c.script));
    puller.join();
    expectCalm(r);
    expectNormalEnd(r, dir);
    EXPECT_EQ(support::hex(board.received()), c.received);

    lines expected = joined({{"Открыт " + board.path() + " на 9600 бод."}, helpLines});
    const std::string stopped = "Порт перестал отвечать: ";
    for (std::size_t i = 0; i < sent.size(); ++i) {
      expected.push_back(sent[i]);
      if (i + 1 == c.wentOut) expected.push_back(stopped + "…");
      if (i >= c.wentOut) expected.push_back(failedWrite + "…");
    }
    expected.insert(expected.end(), closingLines.begin(), closingLines.end());
    // Each failed-send line, and the stopped port, gives a reason after its prefix.
    auto log = logFromOpen(dir);
    for (auto& l : log) {
      if (l.starts_with(failedWrite) && l.size() > failedWrite.size()) l = failedWrite + "…";
      if (l.starts_with(stopped) && l.size() > stopped.size()) l = stopped + "…";
    }
    EXPECT_EQ(log, expected) << r.out;
  }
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

// A line of 10 MB and bytes that are not UTF-8, typed into manual mode: the
// bytes are sent as they are, the big line as its first 64 KiB (nobody types
// more; the rest of it is dropped), each shown whole, and the mode goes on to
// the exit word.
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
  // Whatever part of the big line the line took is all 'Z'; when it took
  // the whole of it (a quick board), its line feed came last.
  std::string rest(received.begin() + first.size(), received.end());
  if (rest.ends_with('\n')) {
    EXPECT_EQ(rest.size(), 64 * 1024 + 1u);
    rest.pop_back();
  }
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](char b) { return b == 'Z'; }));

  auto log = logFromOpen(dir);
  ASSERT_GE(log.size(), 1 + helpLines.size() + 4);
  auto at = log.begin() + 1 + helpLines.size();
  EXPECT_EQ(at[0], "→ \".... ..\"  [FF FE C0 80 20 D0 0A]");
  EXPECT_EQ(at[1], okAnswer);
  EXPECT_LE(received.size(), first.size() + 64 * 1024 + 1);
  // The big line is said to be cut before it goes out; its first 64 KiB are
  // shown whole: one character of projection and three of hexadecimal (less
  // one) per byte, the line feed included.
  EXPECT_EQ(at[2], "строка длиннее 65536 байт — уходит только её начало");
  const std::size_t n = 64 * 1024 + 1;
  EXPECT_EQ(at[3].size(), std::string("→ \"").size() + n + std::string("\"  [").size() + 3 * n - 1 + 1);
  EXPECT_TRUE(at[3].starts_with("→ \"ZZZZ")) << at[3].substr(0, 40);
  EXPECT_TRUE(at[3].ends_with("5A 5A 0A]"));
  EXPECT_EQ(lines(log.end() - 2, log.end()), closingLines);
}

// The log can't be written: the console carries the whole run and the run
// ends as usual, with a word on the console that this run's log is missing
// or incomplete. A directory, a file that can't be opened for writing, a
// link (to another file, or to nothing) and a FIFO give the console note at
// the start and are left exactly as they were; a full disk (a file-size
// limit the log runs into) opens fine and loses its writes from then on.
// A run that ends early, at a port that can't be opened, closes the same way.
enum class logFault { directory, readOnly, fullDisk, linkToAFile, danglingLink, fifo };

std::string nameOf(logFault f) {
  switch (f) {
    case logFault::directory: return "Directory";
    case logFault::readOnly: return "ReadOnlyFile";
    case logFault::fullDisk: return "FullDisk";
    case logFault::linkToAFile: return "LinkToAnotherFile";
    case logFault::danglingLink: return "LinkToNothing";
    case logFault::fifo: return "Fifo";
  }
  return "?";
}

struct logCase {
  logFault fault;
  bool openFails = false;  // the run ends at the open: the port is not there
};

std::string nameOf(const logCase& c) { return nameOf(c.fault) + (c.openFails ? "AndNoPort" : ""); }
void PrintTo(const logCase& c, std::ostream* os) { *os << nameOf(c); }

class LogFaults : public testing::TestWithParam<logCase> {};

const std::string cantWriteNote = "(не могу писать quorvel.log: ";
const std::string notWritten = "ВНИМАНИЕ: журнал этого запуска не записан — ";
const std::string notComplete = "ВНИМАНИЕ: журнал этого запуска записан не полностью — ";

// How one fault is laid in the folder, and what the run is to say of it.
struct laidFault {
  bool noted = true;   // the console note of a log that can't be opened
  std::string reason;  // what the note and the closing warning give as the reason
  long long sizeLimit = -1;
  std::string user;  // who runs the program, when not the test's own user
};

const std::string earlier = "an earlier run\n";

void lay(logFault fault, const support::tempDir& dir, laidFault& f) {
  const std::string logPath = dir.file("quorvel.log");
  switch (fault) {
    case logFault::directory:
      ASSERT_EQ(::mkdir(logPath.c_str(), 0755), 0);
      f.reason = "это папка, а не файл";
      break;
    case logFault::readOnly: {
      dir.write("quorvel.log", earlier);
      ASSERT_EQ(::chmod(logPath.c_str(), 0444), 0);
      f.reason = "нет прав доступа";
      // Root writes to a read-only file all the same (CI runs as root), so
      // there the program runs as nobody, with the folder and the port
      // opened up to it.
      if (::geteuid() == 0) {
        f.user = "nobody";
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
      }
      break;
    }
    case logFault::fullDisk:
      f.sizeLimit = 100;
      f.noted = false;
      f.reason = "файл слишком большой";
      break;
    case logFault::linkToAFile:
      dir.write("precious", earlier);
      ASSERT_EQ(::symlink("precious", logPath.c_str()), 0);
      f.reason = "это ссылка на другой файл, а по ссылкам я не пишу";
      break;
    case logFault::danglingLink:
      ASSERT_EQ(::symlink("nothing-here", logPath.c_str()), 0);
      f.reason = "это ссылка на другой файл, а по ссылкам я не пишу";
      break;
    case logFault::fifo:
      ASSERT_EQ(::mkfifo(logPath.c_str(), 0644), 0);
      f.reason = "это не обычный файл";
      break;
  }
}

// What stands at quorvel.log after the run: the fault as it was laid (or, for
// a full disk, the first bytes of the run).
void expectLeftAsLaid(logFault fault, const support::tempDir& dir, const support::runResult& r) {
  const std::string logPath = dir.file("quorvel.log");
  struct stat st {};
  switch (fault) {
    case logFault::directory:
      ASSERT_EQ(::stat(logPath.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      break;
    case logFault::readOnly: EXPECT_EQ(dir.read("quorvel.log"), earlier); break;
    case logFault::fullDisk: {
      // The log holds the whole lines that fitted, the first lines of the
      // run, and no more (the line saying it is cut fits in no 100 bytes).
      auto log = dir.read("quorvel.log");
      ASSERT_TRUE(log.has_value());
      EXPECT_LE(log->size(), 100u);
      EXPECT_TRUE(log->empty() || log->ends_with('\n')) << *log;
      EXPECT_TRUE(r.out.starts_with(*log));
      break;
    }
    case logFault::linkToAFile:
      ASSERT_EQ(::lstat(logPath.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_EQ(dir.read("precious"), earlier) << "the link's target was written";
      break;
    case logFault::danglingLink:
      ASSERT_EQ(::lstat(logPath.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_NE(::lstat(dir.file("nothing-here").c_str(), &st), 0) << "the link's target was created";
      break;
    case logFault::fifo:
      ASSERT_EQ(::lstat(logPath.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      break;
  }
}

TEST_P(LogFaults, ConsoleGoesOnAndTheRunEndsNormally) {
  const auto& c = GetParam();
  Board board({.kind = dialect::chatty});
  support::tempDir dir;
  laidFault f;
  ASSERT_NO_FATAL_FAILURE(lay(c.fault, dir, f));
  if (!f.user.empty()) ASSERT_EQ(::chmod(board.path().c_str(), 0666), 0);

  auto how = c.openFails ? support::quorvelOn("/dev/ttyNOPE", dir, {})
                         : quorvelRun(board, dir, {"-repl"}, "RED\n:q\n");
  how.fileSizeLimit = f.sizeLimit;
  how.user = f.user;
  auto r = support::run(how);
  // A run that ends at the open waits on nothing: too short to tell a spin.
  if (c.openFails) EXPECT_FALSE(r.timedOut);
  else expectCalm(r);
  EXPECT_EQ(r.status, c.openFails ? 1 : 0) << r.err;
  EXPECT_EQ(support::hex(board.received()), c.openFails ? "" : "52 45 44 0A");

  EXPECT_EQ(support::count(r.out, cantWriteNote), f.noted ? 1u : 0u) << r.out;
  if (f.noted) {
    EXPECT_NE(r.out.find(cantWriteNote + f.reason + " — веду только на экран)\n"), std::string::npos)
        << r.out;
  }
  // The run's own lines: from the open on, or from the failed open on,
  // whose two lines carry the system's text and advice.
  auto shown = support::lines(withoutPrompts(r.out));
  const std::string openFailed = "не удалось открыть /dev/ttyNOPE: ";
  auto first = std::find_if(shown.begin(), shown.end(), [&](const std::string& l) {
    return l.starts_with(c.openFails ? openFailed : "Открыт ");
  });
  shown.erase(shown.begin(), first);
  if (c.openFails) {
    ASSERT_GE(shown.size(), 2u) << r.out;
    EXPECT_TRUE(shown[1].starts_with("Такого порта нет.")) << shown[1];
    shown.erase(shown.begin(), shown.begin() + 2);
  }
  const lines run = c.openFails ? lines{}
                                : joined({{"Открыт " + board.path() + " на 9600 бод."},
                                          helpLines,
                                          {"→ \"RED.\"  [52 45 44 0A]", okAnswer},
                                          // A log that was never opened is claimed by no closing line.
                                          f.noted ? lines{} : closingLines});
  const std::string warning = (f.noted ? notWritten : notComplete) + f.reason;
  EXPECT_EQ(
      shown,
      joined(
          {run,
           {"", warning},
           f.noted
               ? lines{"Если рядом с программой лежит quorvel.log, он от другого запуска: не присылайте его,",
                       "а перепишите или сфотографируйте то, что на экране."}
               : lines{"В quorvel.log нет части того, что на экране: пришлите вместе с ним снимок экрана."},
           {"", "Нажмите Enter, чтобы закрыть окно…"}}));
  expectLeftAsLaid(c.fault, dir, r);
}

INSTANTIATE_TEST_SUITE_P(Faults, LogFaults,
                         testing::Values(logCase{logFault::directory}, logCase{logFault::readOnly},
                                         logCase{logFault::fullDisk}, logCase{logFault::linkToAFile},
                                         logCase{logFault::danglingLink}, logCase{logFault::fifo},
                                         logCase{logFault::directory, true}),
                         [](const auto& info) { return nameOf(info.param); });

// A second run started in the same folder while one is running: the first
// keeps its log whole and to itself, the second says it can't write it (and
// why) and goes on on the console alone.
TEST(Faults, ASecondRunInTheSameFolderLeavesTheFirstOnesLogAlone) {
  Board first({.kind = dialect::words}), second({.kind = dialect::words});
  support::tempDir dir;
  auto running = std::async(std::launch::async, [&] {
    return support::run(quorvelRun(first, dir, {"-send", "RED\\r\\n"}));
  });
  ASSERT_TRUE(first.waitForOpen(20s));
  auto r2 = support::run(quorvelRun(second, dir, {"-send", "GREEN\\r\\n"}));
  auto r1 = running.get();

  expectNormalEnd(r1, dir);
  auto log = logFromOpen(dir);
  EXPECT_EQ(log, (lines{"Открыт " + first.path() + " на 9600 бод.", "Отправляю \"RED..\"  [52 45 44 0D 0A]",
                        "Ответ: \"OK..\"  [4F 4B 0D 0A]"}));

  EXPECT_EQ(r2.status, 0);
  EXPECT_EQ(support::hex(second.received()), "47 52 45 45 4E 0D 0A");
  EXPECT_TRUE(
      r2.out.starts_with(cantWriteNote + "его уже ведёт другой запущенный quorvel — веду только на экран)\n"))
      << r2.out;
  EXPECT_NE(r2.out.find("Ответ: \"OK..\"  [4F 4B 0D 0A]\n\n" + notWritten +
                        "его уже ведёт другой запущенный quorvel\n"),
            std::string::npos)
      << r2.out;
}

// Started with standard output closed (as from cron or a service): the log
// must not take descriptor 1, or every line would land in it twice, with
// the Enter prompt.
TEST(Faults, NoStandardOutputAtAll) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto how = quorvelRun(board, dir, {"-send", "RED\\r\\n"});
  how.noOutput = true;
  auto r = support::run(how);
  expectCalm(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(logFromOpen(dir),
            (lines{"Открыт " + board.path() + " на 9600 бод.", "Отправляю \"RED..\"  [52 45 44 0D 0A]",
                   "Ответ: \"OK..\"  [4F 4B 0D 0A]"}));
  EXPECT_EQ(dir.read("quorvel.log")->find("Нажмите Enter"), std::string::npos);
}

// Standard input that never ends a line and never ends (/dev/zero): the
// Enter pause neither grows without bound nor crashes; it ends the run.
TEST(Faults, EndlessInputWithoutALineFeed) {
  support::tempDir dir;
  support::runSpec how;
  how.args = {support::quorvelBin(), "-list"};
  how.cwd = dir.path();
  how.inputFile = "/dev/zero";
  how.timeout = 30s;
  auto r = support::run(how);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << "signal " << r.signal << "\n" << r.err;
  EXPECT_TRUE(r.out.ends_with(support::enterPromptAtEnd)) << r.out;
}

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
  auto how = quorvelRun(board, dir, {"-listen", "0", "-pause", "5000"});
  how.closeInput = false;  // the question is never reached
  how.signalAt = "  2. [";
  how.signalDelay = 100ms;  // inside row 2's answer window, which lasts 5 s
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

using support::lineSettings;

// Sets the line to something no lamp port would be: cooked, echoing, 19200.
void setCookedLine(const std::string& path) {
  ASSERT_TRUE(support::changeLineSettings(path, [](termios& t) {
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG;
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
  }));
}

std::string describe(const termios& t) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "iflag %o oflag %o cflag %o lflag %o ispeed %u ospeed %u", t.c_iflag,
                t.c_oflag, t.c_cflag, t.c_lflag, static_cast<unsigned>(::cfgetispeed(&t)),
                static_cast<unsigned>(::cfgetospeed(&t)));
  return buf;
}

// The port after the program is gone: its settings as before the run, and
// free to open again (no exclusive mark left behind).
void expectPortAsBefore(const Board& board, const termios& before) {
  auto after = lineSettings(board.path());
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(describe(*after), describe(before));
  EXPECT_EQ(std::memcmp(after->c_cc, before.c_cc, sizeof before.c_cc), 0);
  auto again = serial::ProbeOpen(board.path());
  EXPECT_TRUE(again.has_value()) << again.error().Message();
}

// However the run ends, the port is given back as it was found: after a
// normal end, and after each of the signals that end a run from outside,
// which still kill it (so the shell shows 128 + the signal) with the log
// holding every line shown.
TEST(Faults, PortGivenBackAsItWasOnEveryWayOut) {
  for (int sig : {0, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig == 0 ? "normal end" : strsignal(sig));
    Board board({.kind = dialect::words});
    support::tempDir dir;
    setCookedLine(board.path());
    auto before = lineSettings(board.path());
    ASSERT_TRUE(before.has_value());

    auto how = quorvelRun(board, dir, {"-listen", "0", "-pause", "300"}, sig == 0 ? "26\n" : "");
    if (sig != 0) {
      how.closeInput = false;
      how.signalAt = "  2. [";
      how.signalDelay = 100ms;
      how.signal = sig;
    }
    auto r = support::run(how);
    EXPECT_FALSE(r.timedOut);
    auto log = dir.read("quorvel.log");
    ASSERT_TRUE(log.has_value());
    if (sig == 0) {
      expectNormalEnd(r, dir);
    } else {
      EXPECT_EQ(r.signal, sig);
      EXPECT_EQ(*log, r.out);
    }
    EXPECT_TRUE(board.waitForClose(5s));
    expectPortAsBefore(board, *before);
  }
}

// Started with the hang-up ignored (nohup, a closed SSH session): a hang-up
// in the middle of the sweep does not end the run, which goes on to the
// verdict and ends normally.
TEST(Faults, AHangUpIgnoredAtStartStaysIgnored) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto how = quorvelRun(board, dir, {"-listen", "0", "-pause", "300"}, "26\n");
  how.args.insert(how.args.begin(), "nohup");
  how.signalAt = "  2. [";
  how.signal = SIGHUP;
  auto r = support::run(how);
  expectCalm(r);
  EXPECT_EQ(r.signal, 0) << "ended by the hang-up";
  EXPECT_GE(r.afterSignalSeconds, 0.0) << "the hang-up was never sent";
  expectNormalEnd(r, dir);
  EXPECT_EQ(support::count(r.out, "ЗАПИСАНО: лампа отвечает на [слово] RED"), 1u) << r.out;
}

// An interrupt while the console write of a line is stalled (nobody reads
// standard output): the run still ends within about a second, the port is
// given back, and the log holds the line the console was taking, whole.
TEST(Faults, InterruptWhileTheConsoleWriteIsStalled) {
  Board board({.kind = dialect::chatty});
  support::tempDir dir;
  setCookedLine(board.path());
  auto before = lineSettings(board.path());
  ASSERT_TRUE(before.has_value());

  // Its "→" line is some 12 KB, three times what the console pipe holds. It
  // is typed only once nobody reads the console any more, and the signal
  // comes once the console's pipe is full: the write is then stalled,
  // however the threads were scheduled.
  auto how = quorvelRun(board, dir, {"-repl"}, std::string(3000, 'Z') + "\n:q\n");
  how.outputPipeSize = 4096;
  how.stallOutputAt = "Режим ручного ввода";
  how.inputAt = how.stallOutputAt;
  how.signalWhenOutputFull = true;
  how.signalDelay = 300ms;
  how.signal = SIGTERM;
  auto r = support::run(how);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, SIGTERM);
  std::printf("ended %.2f s after the signal\n", r.afterSignalSeconds);
  EXPECT_GE(r.afterSignalSeconds, 0.0);
  // A hang guard: about a second is expected; a run stuck in the write
  // would stay until the run's time-out.
  EXPECT_LT(r.afterSignalSeconds, 10.0) << "not ended after the signal";

  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_TRUE(log->starts_with(withoutPrompts(r.out))) << "the console showed what the log lacks";
  EXPECT_LT(withoutPrompts(r.out).size(), log->size()) << "the console write was not stalled";
  auto all = fromOpen(*log);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().size(),
            std::string("→ \"").size() + 3001 + std::string("\"  [").size() + 3 * 3001 - 1 + 1)
      << "the line on its way is not whole in the log";
  EXPECT_TRUE(board.waitForClose(5s));
  expectPortAsBefore(board, *before);
}

// A line that takes no more than part of a long command (a board that reads
// nothing: a pseudo-terminal whose far end nobody reads fills up). What
// went out and what was asked are both said in the failed-send line, in
// the one-shot send and in manual mode alike; nothing is shown as sent whole.
TEST(Faults, APartlyWrittenCommandIsReportedWithBothCounts) {
  struct sendCase {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    std::string asked;  // the count the failed-send line must give as asked
    int status;         // the one command of -send did not go out; manual mode goes on
  };
  const std::vector<sendCase> cases = {
      {"one-shot send", {"-send", std::string(120000, 'A')}, "", "120000", 1},
      {"manual mode",
       {"-repl"},
       std::string(40000, 'A') + "\n" + std::string(40000, 'A') + "\n:q\n",
       "40001",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    support::tempDir dir;
    auto r = support::run(support::quorvelOn(name, dir, c.options, c.input));
    ::close(master);
    expectNormalEnd(r, dir, c.status);
    auto log = dir.read("quorvel.log").value_or("");
    const std::string prefix = "не отправилось: ушло только ";
    auto at = log.find(prefix);
    ASSERT_NE(at, std::string::npos) << log.substr(0, 300);
    auto lineEnd = log.find('\n', at);
    std::string line = log.substr(at, lineEnd - at);
    std::size_t sent = std::stoul(line.substr(prefix.size()));
    EXPECT_LT(sent, std::stoul(c.asked));
    EXPECT_EQ(line, prefix + std::to_string(sent) + " байт из " + c.asked);
  }
}

}  // namespace
