// typedCommand: what one typed line in the manual mode puts on the wire.
#include "repl.h"

#include <gtest/gtest.h>

using quorvel::typedCommand;
using serial::Bytes;

TEST(TypedCommand, BytesSentForALine) {
  struct row {
    std::string typed;  // as readLine gives it, line ending included
    Bytes sent;
  };
  const row rows[] = {
      {"\n", {0x0A}},
      {"\r\n", {0x0A}},
      {"  \n", {0x20, 0x20, 0x0A}},
      {"\t AT \t\n", {0x09, 0x20, 0x41, 0x54, 0x20, 0x09, 0x0A}},
      {":raw AT\\r\n", {0x41, 0x54, 0x0D}},
      {"AT\\r\n", {0x41, 0x54, 0x0D, 0x0A}},
      {"AT\\r\\n\n", {0x41, 0x54, 0x0D, 0x0A, 0x0A}},
      // CR and LF come off the end, however many and in any order; one
      // inside the line stays.
      {"AT\r\r\n", {0x41, 0x54, 0x0A}},
      {"AT\n\r\n", {0x41, 0x54, 0x0A}},
      {"A\rT\n", {0x41, 0x0D, 0x54, 0x0A}},
      // The raw prefix counts only at the very first character, with its blank.
      {" :raw X\n", {0x20, 0x3A, 0x72, 0x61, 0x77, 0x20, 0x58, 0x0A}},
      {":raw\n", {0x3A, 0x72, 0x61, 0x77, 0x0A}},
      {":RAW X\n", {0x3A, 0x52, 0x41, 0x57, 0x20, 0x58, 0x0A}},
      {":raw \n", {}},
      {":raw \r\n", {}},
      {":raw  X \n", {0x20, 0x58, 0x20}},
      {":raw \\x00\\xff\n", {0x00, 0xFF}},
      {":raw :q\n", {0x3A, 0x71}},
      {":raw exit\n", {0x65, 0x78, 0x69, 0x74}},
      // Exit words only as they are written.
      {"EXIT\n", {0x45, 0x58, 0x49, 0x54, 0x0A}},
      {":Q\n", {0x3A, 0x51, 0x0A}},
      {"выход\n", {0xD0, 0xB2, 0xD1, 0x8B, 0xD1, 0x85, 0xD0, 0xBE, 0xD0, 0xB4, 0x0A}},
      {":q!\n", {0x3A, 0x71, 0x21, 0x0A}},
      {"exit now\n", {0x65, 0x78, 0x69, 0x74, 0x20, 0x6E, 0x6F, 0x77, 0x0A}},
      {"П\\n\n", {0xD0, 0x9F, 0x0A, 0x0A}},
      // A last line cut off by the end of input has no line ending at all.
      {"AT", {0x41, 0x54, 0x0A}},
  };
  for (const auto& r : rows) {
    auto got = typedCommand(r.typed);
    ASSERT_TRUE(got.has_value()) << "line: " << r.typed;
    EXPECT_EQ(*got, r.sent) << "line: " << r.typed;
  }
}

TEST(TypedCommand, ExitWordsWithWhiteSpaceAround) {
  // clang-format off
  const char* lines[] = {
      ":q\n",         "exit\n",          ":quit\n",
      ":выход\n",     ":q",              "exit\r\n",
      " :q \n",       "\t:quit\t\r\n",   "   :выход   \n",
      "\xC2\xA0" "exit" "\xE3\x80\x80" "\n",  // no-break space, ideographic space
      "\v:q\f\n",     "\xE2\x80\xA8" ":q" "\xC2\x85",  // line separator, NEL
  };
  // clang-format on
  for (const char* line : lines) EXPECT_FALSE(typedCommand(line).has_value()) << "line: " << line;
}
