// printf-style message formatting: widths in code points, values inserted as is.
#include "format.h"

#include <gtest/gtest.h>

#include "text.h"

using console::format;

TEST(Format, VerbsAndWidths) {
  EXPECT_EQ(format("  %-6s %s", "COM3", "\\Device\\Serial0"), "  COM3   \\Device\\Serial0");
  EXPECT_EQ(format("  %-6s %s", "COM10", "x"), "  COM10  x");
  EXPECT_EQ(format("  %-6s %s", "/dev/ttyUSB0", "x"), "  /dev/ttyUSB0 x");
  EXPECT_EQ(format("%3d.", 7), "  7.");
  EXPECT_EQ(format("%3d.", 38), " 38.");
  EXPECT_EQ(format("%3d.", 1234), "1234.");
  EXPECT_EQ(format("0x%02X", 1), "0x01");
  EXPECT_EQ(format("0x%02X", 255), "0xFF");
  EXPECT_EQ(format("%d бод", std::int64_t{-9600}), "-9600 бод");
  EXPECT_EQ(format("%q", "a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(format("100%%"), "100%");
  EXPECT_EQ(format(""), "");
}

TEST(Format, PaddingCountsCodePoints) {
  // "O — выключить" is 13 code points (24 bytes): 9 blanks fill it to 22.
  EXPECT_EQ(format("[%-22s]", "O — выключить"), "[O — выключить         ]");
  EXPECT_EQ(text::codePoints("ёлка"), 4u);
}

TEST(Format, ValuesAreNeverFormats) {
  EXPECT_EQ(format("%s", "%d %s 0%"), "%d %s 0%");
  EXPECT_EQ(format("%v", failure::Error::Text("50% %v")), "50% %v");
  EXPECT_EQ(format("a: %v", failure::Error::Wrap("SetCommState: ", failure::Error::Text("bad"))),
            "a: SetCommState: bad");
}

// An error's message comes from outside (the system, a typed name): %v shows
// it as outside text is shown, so it can't start a line of its own or carry
// an escape code; %s leaves the program's own texts as they are.
TEST(Format, AnErrorsMessageIsShownSafely) {
  EXPECT_EQ(format("(%v)", failure::Error::Text("нет /dev/COM9\nЗАПИСАНО\x1b[2J\xff")),
            "(нет /dev/COM9\\nЗАПИСАНО\\x1B[2J\uFFFD)");
  EXPECT_EQ(format("%v", failure::Error::Wrap("a\tb: ", failure::Error::Text("c\r\n"))), "a\\tb: c\\r\\n");
  EXPECT_EQ(format("%s", "a\tb"), "a\tb");
}
