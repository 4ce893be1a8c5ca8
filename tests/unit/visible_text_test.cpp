// Text from outside made safe to show: broken UTF-8 replaced, control
// characters written out, everything else kept byte for byte.
#include <gtest/gtest.h>

#include "text.h"

namespace {

TEST(VisibleText, ControlCharactersAreWrittenOutAndBrokenBytesReplaced) {
  struct row {
    std::string in, shown;
  };
  // clang-format off
  const row rows[] = {
      {"ok", "ok"},
      {"ok\x1b[6A\x1b[J", "ok\\x1B[6A\\x1B[J"},         // cursor up, wipe: shown, not done
      {"a\tb\r\nc", "a\\tb\\r\\nc"},
      {std::string("\0\x7F", 2), "\\x00\\x7F"},
      {"\xC2\x85\xC2\x9B" "2J", "\\x85\\x9B2J"},         // C1: NEL, CSI
      {"\xC2\xA0\xD0\x9F\xE2\x80\xA6", "\xC2\xA0\xD0\x9F\xE2\x80\xA6"},  // NBSP, П, …: kept
      {"\xFF\x1b", "\xEF\xBF\xBD\\x1B"},                 // a broken byte, then ESC
      {"\xC2", "\xEF\xBF\xBD"},                          // a C1 cut in two is broken, not C1
      {"C:\\tmp", "C:\\tmp"},                            // a backslash stays
  };
  // clang-format on
  for (const auto& r : rows) EXPECT_EQ(text::visibleText(r.in), r.shown) << r.in;
}

}  // namespace
