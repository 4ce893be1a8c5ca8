// The lampsim command as a person starts it: --link puts a symbolic link to
// the board's pseudo-terminal where the demo and the guide's readers look for
// the port, and never destroys anything but such a link.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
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
  for (const char* option : {"--baud N", "--lamp-delay МС", "--flood Б/С", "--deaf-after N"})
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

}  // namespace
