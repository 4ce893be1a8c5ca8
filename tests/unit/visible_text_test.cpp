// Text from outside made safe to show or to log: broken UTF-8 replaced,
// control characters written out, everything else kept byte for byte; and
// typed words the log keeps this way read back through unescape.
#include <gtest/gtest.h>

#include <string>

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
      {"\xC2\x85\xC2\x9B" "2J", "\\xC2\\x85\\xC2\\x9B2J"},  // C1: NEL, CSI, byte by byte
      {"\xC2\xA0\xD0\x9F\xE2\x80\xA6", "\xC2\xA0\xD0\x9F\xE2\x80\xA6"},  // NBSP, П, …: kept
      {"\xFF\x1b", "\xEF\xBF\xBD\\x1B"},                 // a broken byte, then ESC
      {"\xC2", "\xEF\xBF\xBD"},                          // a C1 cut in two is broken, not C1
      {"C:\\tmp", "C:\\tmp"},                            // a backslash stays
  };
  // clang-format on
  for (const auto& r : rows) EXPECT_EQ(text::visibleText(r.in), r.shown) << r.in;
}

// A technician's own words, as the log keeps them.
TEST(VisibleText, ControlsAreWrittenOutAndBrokenBytesReplaced) {
  struct row {
    std::string typed, shown;
  };
  // clang-format off
  const row rows[] = {
      {"мигнула на 12", "мигнула на 12"},
      {"a\tb\rc\nd", "a\\tb\\rc\\nd"},
      {"\x1B[A\x1B[D", "\\x1B[A\\x1B[D"},                  // arrow keys in a terminal
      {std::string("x\0y", 3), "x\\x00y"},
      {"\x7F\x08", "\\x7F\\x08"},                          // DEL, backspace
      {"\xC2\x85\xC2\x9B", "\\xC2\\x85\\xC2\\x9B"},          // C1: NEL and CSI
      {"\xC2\xA0\xD0\x9F", "\xC2\xA0\xD0\x9F"},              // NBSP and П are text
      {"\xCF\xE5\xF0", "\uFFFD\uFFFD\uFFFD"},                // cp1251 typed into UTF-8
      {"\xC0\x80 \xED\xA0\x80 \xF4\x90\x80\x80", "\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD\uFFFD"},
      {"C:\\temp \\x41", "C:\\temp \\x41"},                  // backslashes stay as typed
      {"", ""},
  };
  // clang-format on
  for (const auto& r : rows) {
    SCOPED_TRACE(r.typed);
    auto shown = text::visibleText(r.typed);
    EXPECT_EQ(shown, r.shown);
    EXPECT_TRUE(text::validUtf8(shown));
    for (unsigned char c : shown) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "a raw control byte " << int(c);
  }
}

// Valid text without backslashes comes back byte for byte through unescape.
TEST(VisibleText, TheEscapesReadBackAsTyped) {
  const std::string typed = "\x1B[1;5A\t\xC2\x85мигнула\r\x01";
  auto back = text::unescape(text::visibleText(typed));
  EXPECT_EQ(std::string(back.begin(), back.end()), typed);
}

}  // namespace
