// The portable unit tests, cross compiled as a 32-bit Windows program, run
// in the guest: what they check of the formatting, the options, the
// catalogue and the text helpers holds in the 32-bit build too.
#include <gtest/gtest.h>

#include <filesystem>

#include "guest.h"
#include "support.h"

namespace {

TEST(Portable, UnitTestsPassAsA32BitWindowsProgram) {
  const std::string exe = PORTABLE_TESTS32;
  ASSERT_TRUE(std::filesystem::exists(exe)) << exe << " is missing";
  auto& vm = win32vm::shared();
  ASSERT_TRUE(vm.ok()) << vm.problem();
  support::tempDir dir;
  auto r = vm.run({exe}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[  FAILED  ]"), std::string::npos) << r.out;
}

}  // namespace
