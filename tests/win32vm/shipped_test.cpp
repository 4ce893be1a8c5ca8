// The shipped 32-bit quorvel.exe, run in the emulated 32-bit machine
// (scripts/win32vm): its COM port is a USB serial adapter in the guest whose
// far end is a pseudo-terminal played by the simulated lamp board, so the
// bytes, the line speed the exe sets and the adapter's removal all come
// through as on a register.
//
// Where a run has a native twin, the exe's log is held against the native
// program's log of the same run: what differs in a 32-bit Windows build
// (32-bit time_t and long, x87 arithmetic, the C runtime, UTF-16 in and out)
// shows as a difference there, without a copy of every text here.
//
// What this machine can't show: a real Windows kernel (XP, 7) and a real
// CH340 driver under it; line speeds (the emulated adapter moves bytes at
// once); a second open of a held port (Wine lets it succeed).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "board.h"
#include "catalogue.h"
#include "format.h"
#include "guest.h"
#include "logtexts.h"
#include "render.h"
#include "support.h"
#include "texts.h"
#include "tmux.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;
using lampsim::dialect;
using lines = std::vector<std::string>;
namespace texts = quorvel::texts;

std::string exe() { return win32vm::quorvelExe32(); }
// The exe as a technician has it: lying in the folder it is started in,
// beside its log (a hard link there).
std::string exeIn(const support::tempDir& dir) { return support::besideItsLog(exe(), dir.path()); }
// The Windows path of a host folder, as the guest's Wine shows it.
std::string windowsPath(const std::string& folder) {
  std::string p = "Z:\\host" + folder;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}
win32vm::guest& vm() { return win32vm::shared(); }

std::string text(const lampsim::Bytes& b) { return std::string(b.begin(), b.end()); }
std::string line(std::string_view s) { return std::string(s); }
template <class... A>
std::string fill(std::string_view fmt, const A&... args) {
  return console::format(fmt, args...);
}
std::string quoted(const std::string& bytes) { return quorvel::quote(support::bytesOf(bytes)); }

// A board's port name replaced by a fixed word, so a native run's log and
// the exe's can be compared.
std::string withPort(std::string log, const std::string& port) {
  const std::string word = "PORT";
  for (auto at = log.find(port); at != std::string::npos; at = log.find(port, at + word.size()))
    log.replace(at, port.size(), word);
  return log;
}

// The log from the open port's line on, with the port named PORT and the
// board's answers left out (on an emulated machine an answer may come a
// window later than natively).
lines comparable(const std::string& log, const std::string& port) {
  auto all = support::fromOpen(withPort(log, port));
  std::erase_if(all, [](const std::string& l) { return l.starts_with("     ← "); });
  return all;
}

lampsim::Bytes wireOf(const std::vector<quorvel::candidate>& list, lampsim::Bytes before = {}) {
  for (const auto& c : list) before.insert(before.end(), c.send.begin(), c.send.end());
  return before;
}

class Shipped : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(exe())) << exe() << " is missing: build the windows preset first";
    ASSERT_TRUE(vm().ok()) << vm().problem();
  }

  // The exe, beside its log, on COMn wired to the board.
  support::runSpec on(const Board& board, const support::tempDir& dir, lines options, std::string input = {},
                      int com = 1) {
    options.insert(options.begin(), {exeIn(dir), "-port", "COM" + std::to_string(com)});
    return vm().runOf(options, dir.path(), {{com, board.path()}}, std::move(input));
  }

  // The same run of the native program, for its log.
  std::string nativeLog(dialect kind, lines options, std::string input, std::string greeting = {}) {
    lampsim::config c;
    c.kind = kind;
    c.greeting = std::move(greeting);
    Board board(c);
    support::tempDir dir;
    auto r = support::run(support::quorvelOn(board.path(), dir, std::move(options), std::move(input), 120s));
    EXPECT_EQ(r.status, 0) << r.err;
    return withPort(dir.read("quorvel.log").value_or(""), board.path());
  }

  // Standard output is the log and the Enter pause, byte for byte: UTF-8,
  // LF line ends.
  void expectLogMirrorsOutput(const support::runResult& r, const support::tempDir& dir) {
    auto log = dir.read("quorvel.log");
    ASSERT_TRUE(log) << "no quorvel.log";
    EXPECT_EQ(r.out, *log + support::enterPromptAtEnd);
    EXPECT_EQ(log->find('\r'), std::string::npos);
  }
};

TEST_F(Shipped, SweepsTheCatalogueAndRecordsTheNumberedVerdict) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  const lines options = {"-listen", "0", "-pause", "50"};
  auto r = support::run(on(board, dir, options, "26\n"));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(board.received(), wireOf(quorvel::catalogue()));
  EXPECT_EQ(board.lineSpeed(), 9600u);
  expectLogMirrorsOutput(r, dir);

  auto log = dir.read("quorvel.log").value_or("");
  EXPECT_EQ(comparable(log, "COM1"), comparable(nativeLog(dialect::words, options, "26\n"), "PORT"));
  auto all = support::lines(log);
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(all[all.size() - 4], fill(texts::recorded, "слово", "RED", quoted("RED\r\n")));
  EXPECT_EQ(all.back(), line(texts::done));
}

// The search for the switch-off command: the board greets, the lamp is lit
// first, and the answer is the technician's own Cyrillic words. The board
// here is plugged in with the adapter, long before the exe opens the port,
// so it greets when the exe starts listening.
TEST_F(Shipped, OffSearchWithAGreetingAndOwnWords) {
  const std::string hello = "HELLO lamp v1\r\n";
  Board board({.kind = dialect::words});
  support::tempDir dir;
  const lines options = {"-off", "-listen", "4", "-pause", "50"};
  const std::string typed = "  мигнула на 12 \t\r\n";
  auto how = on(board, dir, options, typed);
  bool greeted = false;
  how.watch = [&](std::string_view out) {
    if (!greeted && out.find(fill(texts::listening, 4)) != std::string_view::npos) {
      board.send(support::bytesOf(hello));
      greeted = true;
    }
  };
  auto r = support::run(how);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(board.received(), wireOf(quorvel::offCatalogue(), {0x52, 0x45, 0x44, 0x0D, 0x0A}));
  expectLogMirrorsOutput(r, dir);
  auto log = dir.read("quorvel.log").value_or("");
  EXPECT_NE(log.find(fill(texts::greeted, quoted(hello)) + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find(fill(texts::ownWords, "мигнула на 12") + "\n"), std::string::npos) << log;
  EXPECT_EQ(comparable(log, "COM1"), comparable(nativeLog(dialect::words, options, typed, hello), "PORT"));
}

// One command to every kind of board: the bytes on the line, the speed the
// exe set, the lamp, and the answer as the log shows it.
struct sendCase {
  const char* name;
  dialect kind;
  lines args;           // after -port COM1
  std::string sent;     // the bytes the board must receive
  std::uint32_t speed;  // the line speed it saw
  std::string answer;   // the bytes of its answer ("" for none)
  lampsim::lamp lamp;
};
void PrintTo(const sendCase& c, std::ostream* os) { *os << c.name; }

class Send : public Shipped, public testing::WithParamInterface<sendCase> {};

TEST_P(Send, SendsTheBytesAndShowsTheAnswer) {
  const auto& c = GetParam();
  Board board({.kind = c.kind});
  support::tempDir dir;
  auto r = support::run(on(board, dir, c.args));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(support::hex(board.received()), support::hex(c.sent));
  EXPECT_EQ(board.lineSpeed(), c.speed);
  EXPECT_EQ(board.state(), c.lamp);
  auto all = support::lines(dir.read("quorvel.log").value_or(""));
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[all.size() - 3], fill(texts::opened, "COM1", static_cast<int>(c.speed)));
  EXPECT_EQ(all[all.size() - 2], fill(texts::sending, quoted(c.sent)));
  EXPECT_EQ(all.back(),
            c.answer.empty() ? fill(texts::answer, "(ничего)") : fill(texts::answer, quoted(c.answer)));
  expectLogMirrorsOutput(r, dir);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, Send,
    testing::Values(
        sendCase{
            "Words", dialect::words, {"-send", "RED\\r\\n"}, "RED\r\n", 9600, "OK\r\n", lampsim::lamp::red},
        sendCase{"Letters", dialect::letters, {"-send", "G"}, "G", 9600, "", lampsim::lamp::green},
        sendCase{"Binary", dialect::binary, {"-send", "\\x03"}, "\x03", 9600, "\x06", lampsim::lamp::blue},
        sendCase{"Chatty",
                 dialect::chatty,
                 {"-baud", "19200", "-send", "ЖЁЛТЫЙ\\n"},
                 "ЖЁЛТЫЙ\n",
                 19200,
                 "OK\r\n",
                 lampsim::lamp::off},
        sendCase{"SilentAnyByte",
                 dialect::silent,
                 {"-baud", "115200", "-send", "П\\x00\\xff"},
                 std::string("\xD0\x9F\x00\xFF", 4),
                 115200,
                 "",
                 lampsim::lamp::off}),
    [](const auto& info) { return std::string(info.param.name); });

// Manual mode from a piped script: Cyrillic goes out as its UTF-8 bytes.
TEST_F(Shipped, ManualModeSendsCyrillic) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  const std::string script = "RED\\r\n:raw П\nпривет\n :выход \n";
  auto r = support::run(on(board, dir, {"-repl"}, script));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text(board.received()), "RED\r\nПпривет\n");
  auto log = dir.read("quorvel.log").value_or("");
  EXPECT_NE(log.find(fill(texts::replSent, quoted("привет\n")) + "\n"), std::string::npos) << log;
  EXPECT_EQ(support::fromOpen(withPort(log, "COM1")),
            support::fromOpen(nativeLog(dialect::words, {"-repl"}, script)));
}

// The serial device map lists the adapter; without -port the exe takes it.
// The exe lies in another folder than the one it works in (its log's): the
// closing line names the log's folder.
TEST_F(Shipped, ListsThePortsAndTakesTheAdapter) {
  Board board({.kind = dialect::words});
  ASSERT_TRUE(vm().clearSerialMap());
  ASSERT_TRUE(vm().addSerialValue("\\Device\\CH340Ser0", "COM5"));
  ASSERT_TRUE(vm().addSerialValue("\\Device\\Serial0", "COM1"));
  support::tempDir dir;

  auto r = vm().run({exe(), "-list"}, dir.path(), {{5, board.path()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(*dir.read("quorvel.log"), line(texts::portsFound) + "\n" +
                                          fill(texts::portLine, "COM5", "\\Device\\CH340Ser0") + "\n" +
                                          fill(texts::portLine, "COM1", "\\Device\\Serial0") + "\n");
  EXPECT_TRUE(board.received().empty());

  r = vm().run({exe(), "-listen", "0", "-pause", "10"}, dir.path(), {{5, board.path()}});
  EXPECT_EQ(r.status, 0) << r.err;
  auto log = *dir.read("quorvel.log");
  EXPECT_NE(log.find(fill(texts::taking, "COM5") + "\n" + fill(texts::opened, "COM5", 9600) + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(board.received(), wireOf(quorvel::catalogue()));
  EXPECT_TRUE(
      log.ends_with(line(texts::noAnswer) + "\n\n" + fill(texts::doneIn, windowsPath(dir.path())) + "\n"))
      << log;

  // An empty map: the ports are tried one by one, and the adapter is found.
  ASSERT_TRUE(vm().clearSerialMap());
  r = vm().run({exe(), "-list"}, dir.path(), {{3, board.path()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(*dir.read("quorvel.log"), line(texts::registryEmpty) + "\n" + line(texts::portsFound) + "\n" +
                                          fill(texts::portLine, "COM3", "найден перебором") + "\n");
}

// The adapter pulled out of the register in the middle of the sweep: the
// rows from then on are not sent, and the run still asks and ends.
TEST_F(Shipped, AdapterPulledMidSweep) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  std::thread puller([&] {
    if (board.waitForBytes(3, 120s)) board.unplug();
  });
  auto r = support::run(on(board, dir, {"-listen", "0", "-pause", "1000"}));
  puller.join();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  expectLogMirrorsOutput(r, dir);
  auto log = support::lines(dir.read("quorvel.log").value_or(""));
  // From some early row on, every row failed to go out.
  const std::string failed = fill(texts::rowNotSent, "");
  int firstFailed = 0, rows = 0;
  for (std::size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i].size() < 6 || log[i][3] != '.' || log[i][5] != '[') continue;
    ++rows;
    bool notSent = log[i + 1].starts_with(failed);
    if (notSent && !firstFailed) firstFailed = rows;
    if (firstFailed) {
      EXPECT_TRUE(notSent) << "row " << rows << " after row " << firstFailed << " failed";
    }
  }
  EXPECT_EQ(rows, 38);
  EXPECT_GE(firstFailed, 2);
  // The emulated adapter goes a moment after the line does.
  EXPECT_LE(firstFailed, 6);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(lines(log.end() - 4, log.end()),
            (lines{line(texts::questionHint), line(texts::noAnswer), "", line(texts::done)}));
}

// Ctrl+C in the middle of the sweep (the interrupt the runner passes on to
// the program): the run ends there, and everything it showed is in the log.
// Its exit status (STATUS_CONTROL_C_EXIT) is checked by the Wine suite.
TEST_F(Shipped, InterruptMidSweep) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto how = on(board, dir, {"-listen", "0", "-pause", "1000"});
  how.closeInput = false;
  how.signalAt = "  2. [";
  how.signalDelay = 100ms;
  how.signal = SIGINT;
  auto r = support::run(how);
  ASSERT_FALSE(r.timedOut);
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log);
  EXPECT_EQ(*log, r.out);
  auto all = support::lines(*log);
  auto lastRow = std::find_if(all.rbegin(), all.rend(), [](const std::string& l) {
    return l.size() > 5 && l[3] == '.' && l[5] == '[';
  });
  ASSERT_NE(lastRow, all.rend()) << *log;
  EXPECT_TRUE(lastRow->starts_with("  2. [") || lastRow->starts_with("  3. [")) << *lastRow;
  EXPECT_LT(board.received().size(), 20u);
  EXPECT_EQ(log->find(line(texts::question)), std::string::npos);
}

// The log can't be written: the console carries the run, which ends with a
// warning in place of the closing line (there is no log to send), and what
// stands at quorvel.log is left as it was.
enum class logFault { directory, readOnly, secondRun };
void PrintTo(logFault f, std::ostream* os) {
  *os << (f == logFault::directory ? "Directory" : f == logFault::readOnly ? "ReadOnly" : "SecondRun");
}

class LogFaults : public Shipped, public testing::WithParamInterface<logFault> {};

TEST_P(LogFaults, TheConsoleCarriesTheRun) {
  support::tempDir dir;
  const std::string earlier = "an earlier run\n";
  const std::string path = dir.file("quorvel.log");
  int locked = -1;
  std::future<support::runResult> first;
  std::optional<Board> firstBoard;
  switch (GetParam()) {
    case logFault::directory: std::filesystem::create_directory(path); break;
    case logFault::readOnly: {
      // Read-only for everyone, root included: the immutable attribute.
      dir.write("quorvel.log", earlier);
      locked = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      int flags = 0;
      if (locked < 0 || ::ioctl(locked, FS_IOC_GETFLAGS, &flags) != 0 ||
          (flags |= FS_IMMUTABLE_FL, ::ioctl(locked, FS_IOC_SETFLAGS, &flags) != 0))
        GTEST_SKIP() << "files can't be made immutable here";
      break;
    }
    case logFault::secondRun: {
      // The first run listens 30 s for a greeting, holding its log; the
      // second starts in the same folder meanwhile.
      firstBoard.emplace(lampsim::config{.kind = dialect::words});
      auto how = on(*firstBoard, dir, {"-listen", "30", "-pause", "10"}, "", 2);
      auto listening = std::make_shared<std::promise<void>>();
      how.watch = [listening, said = false](std::string_view out) mutable {
        if (!said && out.find(fill(texts::listening, 30)) != std::string_view::npos)
          listening->set_value(), said = true;
      };
      auto started = listening->get_future();
      first = std::async(std::launch::async, [how] { return support::run(how); });
      ASSERT_EQ(started.wait_for(180s), std::future_status::ready);
      break;
    }
  }
  Board board({.kind = dialect::chatty});
  auto r = support::run(on(board, dir, {"-repl"}, "RED\n:выход\n"));
  if (locked >= 0) {
    int flags = 0;
    ::ioctl(locked, FS_IOC_GETFLAGS, &flags);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(locked, FS_IOC_SETFLAGS, &flags);
    ::close(locked);
  }
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text(board.received()), "RED\n");
  EXPECT_TRUE(r.out.starts_with("(не могу писать quorvel.log: ")) << r.out;
  EXPECT_NE(r.out.find(" — веду только на экран)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nВНИМАНИЕ: журнал этого запуска не записан — "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Готово."), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with(support::enterPromptAtEnd)) << r.out;
  switch (GetParam()) {
    case logFault::directory: EXPECT_TRUE(std::filesystem::is_directory(path)); break;
    case logFault::readOnly: EXPECT_EQ(dir.read("quorvel.log"), earlier); break;
    case logFault::secondRun: {
      auto firstRun = first.get();
      EXPECT_EQ(firstRun.status, 0) << firstRun.err;
      expectLogMirrorsOutput(firstRun, dir);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, LogFaults,
                         testing::Values(logFault::directory, logFault::readOnly, logFault::secondRun),
                         [](const auto& info) {
                           std::ostringstream s;
                           PrintTo(info.param, &s);
                           return s.str();
                         });

// At a terminal, as a technician sees it: the exe gets a console on it
// (Wine's, in the guest), Russian shows right and typed Cyrillic goes out as
// UTF-8. Ctrl+Z can't be played: Wine's console turns it into nothing (the
// line goes out empty), 32-bit as 64-bit.
TEST_F(Shipped, ConsoleShowsAndReadsCyrillic) {
  Board board({.kind = dialect::silent});
  support::tempDir dir;
  support::tmuxSession term(dir,
                            vm().command({exeIn(dir), "-port", "COM1", "-repl"}, {{1, board.path()}}) +
                                "; echo \"[status $?]\"; sleep 60",
                            vm().env());
  ASSERT_TRUE(term.started());
  EXPECT_TRUE(term.shows(line(texts::replHelp[0]), 120s)) << term.screen();
  EXPECT_TRUE(term.shows("\n>")) << term.screen();
  term.type("Ёлка привет");
  term.press("Enter");
  EXPECT_TRUE(board.waitForBytes(21, 30s));
  EXPECT_EQ(text(board.received()), "Ёлка привет\n");
  EXPECT_TRUE(term.shows("→ \"........ .............\"  [D0 81 D0 BB")) << term.screen();
  term.type(":выход");
  term.press("Enter");
  EXPECT_TRUE(term.shows(line(texts::done), 30s)) << term.screen();
  EXPECT_TRUE(term.shows(support::enterPrompt.substr(1))) << term.screen();
  term.press("Enter");
  EXPECT_TRUE(term.shows("[status 0]", 30s)) << term.screen();
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find(fill(texts::replSent, quoted("Ёлка привет\n"))), std::string::npos) << *log;
}

// The closing question on the console: the number typed there is the
// answer, and one Enter then ends the run. (Keys typed ahead, during the
// rows, can't be played under Wine: they wait in the guest's terminal until
// the question reads them, out of reach of the console's flush.)
TEST_F(Shipped, TheNumberTypedAtTheQuestionIsTheAnswer) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  support::tmuxSession term(
      dir,
      vm().command({exeIn(dir), "-port", "COM1", "-listen", "0", "-pause", "50"}, {{1, board.path()}}) +
          "; echo \"[status $?]\"; sleep 60",
      vm().env());
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.shows(line(texts::questionHint), 180s)) << term.screen();
  term.type("26");
  term.press("Enter");
  ASSERT_TRUE(term.shows(support::enterPrompt.substr(1), 30s)) << term.screen();
  term.press("Enter");
  EXPECT_TRUE(term.shows("[status 0]", 30s)) << term.screen();
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("\n" + fill(texts::recorded, "слово", "RED", quoted("RED\r\n")) + "\n"),
            std::string::npos)
      << *log << term.screen();
}

// Ctrl+C typed at the console in the middle of the sweep ends the run there,
// with what was shown in the log. (Its status is checked by the Wine suite.)
TEST_F(Shipped, CtrlCAtTheConsoleEndsTheSweep) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  support::tmuxSession term(
      dir,
      vm().command({exeIn(dir), "-port", "COM1", "-listen", "0", "-pause", "1000"}, {{1, board.path()}}) +
          "; echo \"[status $?]\"; sleep 60",
      vm().env());
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.shows("  2. [", 120s)) << term.screen();
  term.press("C-c");
  ASSERT_TRUE(term.shows("[status ", 30s)) << term.screen();
  EXPECT_LT(board.received().size(), 20u);
  EXPECT_EQ(term.screen().find(line(texts::question)), std::string::npos) << term.screen();
  auto log = support::lines(dir.read("quorvel.log").value_or(""));
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log.back().starts_with("  2. [") || log.back().starts_with("  3. [")) << log.back();
}

}  // namespace
