// quorvel.exe's log file under Wine: the Windows side of what becomes of
// quorvel.log before, during and after a run (share modes, links, a log
// that vanishes, the folder named in the closing line).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "board.h"
#include "support.h"
#include "texts.h"
#include "wine_env.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;

constexpr auto npos = std::string::npos;

class WindowsLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(support::quorvelExe()))
        << support::quorvelExe() << " is missing: build the windows64 preset first";
    ASSERT_TRUE(wine().ok()) << wine().problem();
  }
  winetest::prefix& wine() { return winetest::shared(); }
  support::runResult quorvel(std::vector<std::string> options, const support::tempDir& dir,
                             const std::string& input = "") {
    options.insert(options.begin(), support::quorvelExe());
    return wine().wine(options, input, dir.path());
  }
};

// A second run in the same folder is refused the log in the same words as
// on Linux, not with the system's sharing-violation text.
TEST_F(WindowsLog, ASecondRunIsToldAnotherQuorvelKeepsTheLog) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  auto running = std::async(std::launch::async, [&] {
    return quorvel({"-port", "COM5", "-send", "RED\\r\\n"}, dir);
  });
  ASSERT_TRUE(board.waitForOpen(60s));
  auto second = quorvel({"-port", "COM200"}, dir);
  auto first = running.get();
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(second.out.starts_with(
      "(не могу писать quorvel.log: его уже ведёт другой запущенный quorvel — веду только на экран)\n"))
      << second.out;
  EXPECT_NE(second.out.find(
                "ВНИМАНИЕ: журнал этого запуска не записан — его уже ведёт другой запущенный quorvel\n"),
            npos)
      << second.out;
}

}  // namespace
