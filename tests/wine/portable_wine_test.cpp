// The portable unit tests, cross compiled as a 64-bit Windows program, run
// under Wine: the Win32 records the serial port is set up with (read through
// <windows.h>'s own DCB and COMMTIMEOUTS), the formatting, the options, the
// catalogue and the text helpers hold in a Windows build as they do here.
#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"
#include "wine_env.h"

namespace {

TEST(PortableUnderWine, UnitTestsPassAsA64BitWindowsProgram) {
  const std::string exe = PORTABLE_TESTS64;
  if (exe.empty()) GTEST_SKIP() << "configured with QUORVEL_PORTABLE_UNDER_WINE=OFF";
  ASSERT_TRUE(std::filesystem::exists(exe)) << exe << " is missing";
  auto& wine = winetest::shared();
  ASSERT_TRUE(wine.ok()) << wine.problem();
  support::tempDir dir;
  auto r = wine.wine({exe}, "", dir.path());
  ASSERT_FALSE(r.timedOut) << r.out;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[  FAILED  ]"), std::string::npos) << r.out;
}

}  // namespace
