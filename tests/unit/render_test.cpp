// quote and unescape: how bytes are shown and how typed text becomes bytes.
#include "render.h"

#include <gtest/gtest.h>

using quorvel::quote;
using quorvel::unescape;
using text::Bytes;

// Printable ASCII from 0x20 to 0x7E shows as itself, with quote and backslash escaped. Every other
// byte, 0x7F and each byte of a UTF-8 letter included, shows as one dot, followed by the hex.
// Empty input has no hex part.
TEST(Quote, RendersProjectionAndHex) {
  struct row {
    Bytes in;
    std::string shown;
  };
  const row rows[] = {
      {{}, "(ничего)"},
      {{0x52, 0x0D, 0x0A}, "\"R..\"  [52 0D 0A]"},
      {{0x00}, "\".\"  [00]"},
      {{0x0A}, "\".\"  [0A]"},
      {{0xD0, 0x9F}, "\"..\"  [D0 9F]"},
      {{0x41, 0x22, 0x5C, 0x42}, "\"A\\\"\\\\B\"  [41 22 5C 42]"},
      {{0x20, 0x7E, 0x7F, 0xFF, 0x25}, "\" ~..%\"  [20 7E 7F FF 25]"},
  };
  for (const auto& r : rows) EXPECT_EQ(quote(r.in), r.shown);
}

TEST(Quote, LongAnswerIsNotCut) {
  Bytes many(1000, 'A');
  std::string q = quote(many);
  // Two quotes, the 1000 characters, two spaces, two brackets, then 1000 two-digit hex pairs with
  // 999 spaces between them: 2+1000+2+2+2999 = 4005.
  EXPECT_EQ(q.size(), 2 + 1000 + 2 + 2 + (3 * 1000 - 1));
  EXPECT_EQ(q.substr(q.size() - 4), " 41]");
}

TEST(Unescape, ResolvesEscapesOnce) {
  struct row {
    std::string in;
    Bytes out;
  };
  const row rows[] = {
      {"R\\n", {0x52, 0x0A}},
      {"R", {0x52}},
      {"AT\\r\\n", {0x41, 0x54, 0x0D, 0x0A}},
      {"\\x00", {0x00}},
      {"\\x1B[0m", {0x1B, 0x5B, 0x30, 0x6D}},
      {"\\xff\\xFf", {0xFF, 0xFF}},
      {"C:\\\\tmp", {0x43, 0x3A, 0x5C, 0x74, 0x6D, 0x70}},
      {"\\\\n", {0x5C, 0x6E}},
      {"\\q", {0x5C, 0x71}},
      {"\\t", {0x09}},
      {"end\\", {0x65, 0x6E, 0x64, 0x5C}},
      {"\\x4", {0x5C, 0x78, 0x34}},
      {"\\xZZ", {0x5C, 0x78, 0x5A, 0x5A}},
      {"\\x", {0x5C, 0x78}},
      {"П\\n", {0xD0, 0x9F, 0x0A}},
      {"", {}},
  };
  for (const auto& r : rows) EXPECT_EQ(unescape(r.in), r.out) << r.in;
}
