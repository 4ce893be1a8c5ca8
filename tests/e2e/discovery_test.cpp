// The port-list stage in the built program: -list ends the run before any
// port is opened, and a -port name is opened as given.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool anyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

TEST(Discovery, ListEndsTheRunWithoutOpeningThePort) {
  lampsim::Board board({.kind = lampsim::dialect::words});
  support::tempDir dir;
  auto r =
      support::run({.args = {support::quorvelBin(), "-list", "-port", board.path(), "-send", "RED\\r\\n"},
                    .input = "\n",
                    .cwd = dir.path(),
                    .timeout = 30s});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  auto lines = support::lines(*log);
  ASSERT_FALSE(lines.empty());
  // The list (or the lines saying there is none) is the whole log.
  EXPECT_TRUE(has(lines, "Найденные порты:") || has(lines, "Последовательных портов не найдено вообще."));
  EXPECT_FALSE(anyStartsWith(lines, "Открыт "));
  EXPECT_FALSE(anyStartsWith(lines, "не удалось открыть"));
  EXPECT_FALSE(anyStartsWith(lines, "Беру "));
  EXPECT_FALSE(anyStartsWith(lines, "Нечего пробовать."));
  EXPECT_FALSE(anyStartsWith(lines, "Отправляю"));
  // The Enter pause still ends the run, on the console only.
  EXPECT_NE(r.out.find("Нажмите Enter"), std::string::npos);
  EXPECT_FALSE(board.waitForOpen(300ms));
  EXPECT_FALSE(board.opened());
  EXPECT_TRUE(board.received().empty());
}

TEST(Discovery, GivenPortIsOpenedAsGivenWithoutAChoice) {
  lampsim::Board board({.kind = lampsim::dialect::words});
  support::tempDir dir;
  // The pty is in no system list; the name still goes to the open unchanged.
  auto r = support::run({.args = {support::quorvelBin(), "-port", board.path(), "-send", "RED\\r\\n"},
                         .input = "\n",
                         .cwd = dir.path(),
                         .timeout = 60s});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  auto lines = support::lines(*log);
  EXPECT_TRUE(has(lines, "Открыт " + board.path() + " на 9600 бод.")) << *log;
  EXPECT_FALSE(anyStartsWith(lines, "Беру "));
  EXPECT_TRUE(board.opened());
  EXPECT_EQ(board.state(), lampsim::lamp::red);
}

}  // namespace
