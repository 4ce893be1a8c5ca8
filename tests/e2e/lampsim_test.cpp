// The lampsim command as a person starts it: --link puts a symbolic link to
// the board's pseudo-terminal where the demo and the guide's readers look for
// the port, and never destroys anything but such a link; --state shows the
// lamp in a file and never replaces a device or a FIFO; the options that make
// a board truer to life reach the board.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "board.h"
#include "support.h"
#include "texts.h"

namespace {

using namespace std::chrono_literals;

std::optional<std::string> linkTarget(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

// What stands at the link's path before lampsim starts, and whether lampsim
// may put its link there.
struct linkCase {
  const char* name;
  std::function<void(const support::tempDir& dir, const std::string& path)> lay;
  bool replaced;
  std::string refusal;  // the end of lampsim's message when it refuses
};

TEST(Lampsim, LinkReplacesOnlyASymbolicLink) {
  const std::string notALink = "; --link заменяет только символическую ссылку\n";
  const std::vector<linkCase> cases = {
      {"nothing there", [](auto&, auto&) {}, true, ""},
      {"a symbolic link to a file",
       [](const support::tempDir& dir, const std::string& path) {
         dir.write("other", "kept\n");
         ASSERT_EQ(::symlink("other", path.c_str()), 0);
       },
       true, ""},
      {"a symbolic link to nothing",
       [](auto&, const std::string& path) { ASSERT_EQ(::symlink("nowhere", path.c_str()), 0); }, true, ""},
      {"a file", [](const support::tempDir& dir, auto&) { dir.write("lamp", "kept\n"); }, false,
       "там уже лежит не ссылка, а файл" + notALink},
      {"a folder", [](auto&, const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }, false,
       "там уже лежит не ссылка, а папка" + notALink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::tempDir dir;
    const std::string path = dir.file("lamp");
    ASSERT_NO_FATAL_FAILURE(c.lay(dir, path));

    support::runSpec how;
    how.args = {support::lampsimBin(), "--link", path};
    how.closeInput = false;
    how.timeout = 30s;
    // Once the board says where it is, the link is looked at and the board stopped.
    how.signalAt = "; лампа не горит\n";
    how.signal = SIGTERM;
    std::optional<std::string> whileRunning;
    std::atomic<bool> looked = false;
    how.watch = [&](std::string_view out) {
      if (!looked && out.find(how.signalAt) != std::string_view::npos) {
        whileRunning = linkTarget(path);
        looked = true;
      }
    };
    auto r = support::run(how);
    EXPECT_FALSE(r.timedOut);

    struct stat st {};
    if (c.replaced) {
      EXPECT_EQ(r.status, 0) << r.err;
      auto pty = support::lines(r.out);
      ASSERT_FALSE(pty.empty());
      EXPECT_TRUE(pty[0].starts_with("/dev/pts/")) << r.out;
      EXPECT_EQ(whileRunning, pty[0]);
      EXPECT_NE(::lstat(path.c_str(), &st), 0) << "the link outlived the board";
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "lampsim: не могу сделать ссылку " + path + ": " + c.refusal);
      ASSERT_EQ(::lstat(path.c_str(), &st), 0) << "removed";
      EXPECT_FALSE(S_ISLNK(st.st_mode));
    }
    if (dir.read("other")) EXPECT_EQ(dir.read("other"), "kept\n");
    if (S_ISREG(st.st_mode)) EXPECT_EQ(dir.read("lamp"), "kept\n");
  }
}

// A board that understands 115200 baud only, as many do: the default sweep
// at 9600 reaches it as garbage, nothing lights, Enter records that nothing
// changed and the advice names 115200 first; the advised run lights the lamp
// at row 26 and records it.
TEST(Lampsim, TheSpeedAdviceLeadsToTheVerdict) {
  lampsim::config c;
  c.baud = 115200;
  lampsim::Board board(c);
  support::tempDir dir;

  auto first =
      support::run(support::quorvelOn(board.path(), dir, {"-listen", "0", "-pause", "50"}, "\n", 90s));
  ASSERT_FALSE(first.timedOut);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(board.changes().empty()) << "the lamp understood bytes sent at 9600";
  EXPECT_EQ(board.misheard(), board.received().size());
  EXPECT_FALSE(board.received().empty());
  auto log = support::lines(dir.read("quorvel.log").value_or(""));
  const std::string advice =
      "Тогда попробуйте другую скорость: quorvel -port " + board.path() + " -baud 115200";
  auto at = std::find(log.begin(), log.end(), "Ничего не поменялось.");
  ASSERT_NE(at, log.end()) << first.out;
  ASSERT_LT(at + 1, log.end());
  EXPECT_EQ(at[1], advice);

  // The advice as typed: its options after the port.
  const std::string tail = "-port " + board.path() + " ";
  auto options = at[1].substr(at[1].find(tail) + tail.size());
  EXPECT_EQ(options, "-baud 115200");
  std::size_t before = board.received().size();
  auto second = support::run(support::quorvelOn(
      board.path(), dir, {"-baud", "115200", "-listen", "0", "-pause", "50"}, "26\n", 90s));
  ASSERT_FALSE(second.timedOut);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(board.misheard(), before) << "the advised run was not at the board's speed";
  ASSERT_FALSE(board.changes().empty());
  EXPECT_EQ(board.changes().front().state, lampsim::lamp::red);
  EXPECT_NE(dir.read("quorvel.log").value_or("").find(support::redRecorded), std::string::npos) << second.out;
}

// The options that make a board truer to life, in the help and refused when
// their values are no counts.
TEST(Lampsim, SpeedAndLampDelayOptions) {
  support::runSpec help;
  help.args = {support::lampsimBin(), "--help"};
  auto h = support::run(help);
  EXPECT_EQ(h.status, 0);
  for (const char* option : {"--baud N", "--lamp-delay МС", "--flood Б/С", "--deaf-after N", "--echo",
                             "--reset-on-open", "--boot МС", "--strict"})
    EXPECT_NE(h.out.find(option), std::string::npos) << option;

  struct refusal {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<refusal> cases = {
      {{"--baud", "fast"}, "lampsim: --baud: нужна скорость в бодах (0 — любая)\n"},
      {{"--baud", "-9600"}, "lampsim: --baud: нужна скорость в бодах (0 — любая)\n"},
      {{"--lamp-delay", "1s"}, "lampsim: --lamp-delay: нужно число миллисекунд\n"},
      {{"--flood", "lots"}, "lampsim: --flood: нужно число байт в секунду\n"},
      {{"--deaf-after", ""}, "lampsim: --deaf-after: нужно число байт\n"},
      {{"--boot", "1s"}, "lampsim: --boot: нужно число миллисекунд\n"},
      {{"--strict", "yes"}, "lampsim: неизвестный параметр yes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    support::runSpec how;
    how.args = {support::lampsimBin()};
    how.args.insert(how.args.end(), c.args.begin(), c.args.end());
    auto r = support::run(how);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "(lampsim --help — справка)\n");
  }
}

// A short talk with the board through its port, once lampsim says where it
// is: write, or read exactly so much (a step with a text to read).
struct talk {
  enum { write, read } what;
  std::string text;
};

// Runs lampsim with args, plays the talk on its port as soon as it is up,
// closes the port and stops lampsim once it has seen the close. What the
// port read is checked step by step.
support::runResult talkTo(std::vector<std::string> args, const std::vector<talk>& steps) {
  support::runSpec how;
  how.args = {support::lampsimBin()};
  how.args.insert(how.args.end(), args.begin(), args.end());
  how.closeInput = false;
  how.timeout = 60s;
  how.signalAt = "порт закрыт\n";
  how.signal = SIGTERM;
  bool talked = false;
  how.watch = [&](std::string_view out) {
    if (talked || out.find("; лампа не горит\n") == std::string_view::npos) return;
    talked = true;
    support::rawPort port(std::string(out.substr(0, out.find('\n'))));
    ASSERT_TRUE(port.ok());
    for (const auto& s : steps) {
      if (s.what == talk::write) ASSERT_TRUE(port.write(s.text));
      else EXPECT_EQ(support::hex(port.read(s.text.size(), 10s)), support::hex(s.text));
    }
  };
  return support::run(how);
}

// Each board, as its options make it, seen from its port: what the port reads
// back, and what lampsim says about the lamp. Every talk ends with a read, so
// the board has taken all that was written before the port closes (the echo
// shows it where the board says nothing).
TEST(Lampsim, EachBoardAsThePortSeesIt) {
  struct row {
    const char* name;
    std::vector<std::string> args;
    std::vector<talk> steps;
    std::vector<std::string> said;   // lines lampsim prints, in this order
    std::vector<std::string> never;  // texts it must not print
  };
  const std::string red = "[симулятор] лампа: КРАСНЫЙ", green = "[симулятор] лампа: ЗЕЛЁНЫЙ";
  // clang-format off
  const std::vector<row> rows = {
      {"a plain board answers", {}, {{talk::write, "RED\r\n"}, {talk::read, "OK\r\n"}}, {red}, {"эхо"}},
      {"the echo, then the answer", {"--echo"},
       {{talk::write, "RED\r\n"}, {talk::read, "RED\r\nOK\r\n"}}, {red}, {}},
      {"strict: a word with LF alone does nothing", {"--strict"},
       {{talk::write, "RED\n"}, {talk::write, "GREEN\r\n"}, {talk::read, "OK\r\n"}}, {green}, {red}},
      {"strict letters: the letter with LF", {"--strict", "--dialect", "letters", "--echo"},
       {{talk::write, "R"}, {talk::write, "G\n"}, {talk::write, "ON\r\n"}, {talk::read, "RG\nON\r\n"}},
       {green}, {red, "ПОГАСЛА"}},
      {"reset on open: the board's own greeting after its boot", {"--reset-on-open", "--boot", "0"},
       {{talk::read, "LAMP ready\r\n"}, {talk::write, "RED\r\n"}, {talk::read, "OK\r\n"}}, {red}, {}},
      {"reset on open: a greeting given", {"--reset-on-open", "--boot", "0", "--greeting", "Hi\\r\\n"},
       {{talk::read, "Hi\r\n"}}, {}, {"LAMP"}},
      // The greeting of a 57600 board, read at the pty's own 38400: "ok\n"
      // comes as two bytes; what the port sends is garbage to the board.
      {"at another speed", {"--baud", "57600", "--greeting", "ok\\n", "--greet-after", "0", "--echo"},
       {{talk::read, "\xEB\x21"}, {talk::write, "RED\r\n"}, {talk::read, "RED\r\n"}},
       {"[симулятор] линия на скорости 38400, плата понимает только 57600: принятое для неё мусор"}, {red}},
  };
  // clang-format on
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto res = talkTo(r.args, r.steps);
    EXPECT_FALSE(res.timedOut);
    EXPECT_EQ(res.status, 0) << res.err;
    auto out = support::lines(res.out);
    auto at = out.begin();
    for (const auto& line : r.said) {
      at = std::find(at, out.end(), line);
      EXPECT_NE(at, out.end()) << "no line " << line << " in order in:\n" << res.out;
    }
    for (const auto& text : r.never) EXPECT_EQ(res.out.find(text), std::string::npos) << res.out;
  }
}

// What stands at the state file's path before lampsim starts, and what must
// stand there after the lamp has gone red.
struct stateCase {
  const char* name;
  bool needsRoot;  // mknod
  std::function<void(const support::tempDir& dir, const std::string& path)> lay;
  mode_t type;        // the file type that must stand there afterwards
  std::string shows;  // what a plain file holds, or a reader of a FIFO got
};

// The state file is written anew and renamed over a plain file, but a device
// or a FIFO found there is written in place and stays what it was: a node
// made like /dev/null must not become a plain file (as root, --state
// /dev/null would otherwise replace the machine's own). A FIFO nobody reads
// holds nothing up.
TEST(Lampsim, StateFileNeverReplacesADeviceOrAFifo) {
  const bool root = ::geteuid() == 0;
  int reader = -1;  // the FIFO's reader, when a case has one
  const std::vector<stateCase> cases = {
      {"nothing there", false, [](auto&, auto&) {}, S_IFREG, "red\n"},
      {"a plain file", false, [](const support::tempDir& dir, auto&) { dir.write("state", "old\n"); },
       S_IFREG, "red\n"},
      {"a FIFO being read", false,
       [&reader](auto&, const std::string& path) {
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(reader, 0);
       },
       S_IFIFO, "off\nred\n"},
      {"a FIFO nobody reads", false,
       [](auto&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, S_IFIFO, ""},
      {"a node made like /dev/null", true,
       [](auto&, const std::string& path) {
         ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
       },
       S_IFCHR, ""},
      {"a symbolic link to such a node", true,
       [](const support::tempDir& dir, const std::string& path) {
         ASSERT_EQ(::mknod(dir.file("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
         ASSERT_EQ(::symlink("null", path.c_str()), 0);
       },
       S_IFCHR, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) {
      std::cout << "[  SKIPPED ] " << c.name << ": making a device node needs root\n";
      continue;
    }
    support::tempDir dir;
    const std::string path = dir.file("state");
    reader = -1;
    ASSERT_NO_FATAL_FAILURE(c.lay(dir, path));
    struct stat laid {};
    const bool special = ::lstat(path.c_str(), &laid) == 0 && !S_ISREG(laid.st_mode);

    support::runSpec how;
    how.args = {support::lampsimBin(), "--state", path};
    how.closeInput = false;
    how.timeout = 60s;
    how.signalAt = "лампа: КРАСНЫЙ\n";  // the state file is written before the line is said
    how.signal = SIGTERM;
    std::optional<support::rawPort> port;
    how.watch = [&](std::string_view out) {
      if (port || out.find("; лампа не горит\n") == std::string_view::npos) return;
      port.emplace(std::string(out.substr(0, out.find('\n'))));
      ASSERT_TRUE(port->write("RED\r\n"));
    };
    auto r = support::run(how);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("лампа: КРАСНЫЙ\n"), std::string::npos) << r.out;

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << "mode " << std::oct << st.st_mode;
    if (c.type == S_IFCHR) {
      EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
    } else if (c.type == S_IFREG) {
      EXPECT_EQ(dir.read("state"), c.shows);
    }
    if (reader >= 0) {
      char buf[64];
      ssize_t n = ::read(reader, buf, sizeof buf);
      EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), c.shows);
      ::close(reader);
    }
    struct stat now {};
    if (special) {
      ASSERT_EQ(::lstat(path.c_str(), &now), 0);
      EXPECT_EQ(now.st_mode & S_IFMT, laid.st_mode & S_IFMT) << "replaced";
    }
    EXPECT_NE(::lstat((path + ".tmp").c_str(), &now), 0) << "a temporary neighbour was left";
  }
}

}  // namespace
