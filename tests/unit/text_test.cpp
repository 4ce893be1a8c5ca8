// The toolbox: UTF-8 walking, UTF-16 both ways, trimming, hex, quoting and
// the two kinds of typed integers. quote and unescape have their own file
// (render_test.cpp), under the names the program knows them by.
#include "text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

TEST(Utf8, WalksCodePointsAndMarksEveryBrokenByte) {
  struct row {
    std::string in;
    std::vector<char32_t> cps;  // one per step; U+FFFD for a broken byte
    bool valid;
  };
  const char32_t bad = text::replacement;
  const row rows[] = {
      {"", {}, true},
      {"R\r\n", {'R', '\r', '\n'}, true},
      {"ёлка", {0x451, 0x43B, 0x43A, 0x430}, true},
      {"\xE2\x80\x94", {0x2014}, true},
      {"\xF0\x9F\x98\x80", {0x1F600}, true},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}, true},
      {std::string("\0A", 2), {0, 'A'}, true},
      {"\xEF\xBF\xBD", {0xFFFD}, true},  // U+FFFD itself is text
      {"\x80", {bad}, false},            // a stray continuation byte
      {"\xC0\xAF", {bad, bad}, false},   // overlong '/'
      {"\xE0\x80\xAF", {bad, bad, bad}, false},
      {"\xED\xA0\x80", {bad, bad, bad}, false},           // an encoded surrogate
      {"\xF4\x90\x80\x80", {bad, bad, bad, bad}, false},  // past U+10FFFF
      {"\xF5\x80", {bad, bad}, false},
      {"\xE2\x82", {bad, bad}, false},  // cut short at the end
      {"\xE2\x82"
       "A",
       {bad, bad, 'A'},
       false},  // cut short by a letter
      {"\xD0", {bad}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.in));
    std::vector<char32_t> got;
    std::size_t walked = 0;
    for (std::size_t i = 0; i < r.in.size();) {
      auto step = text::utf8At(r.in, i);
      got.push_back(step.valid ? step.cp : bad);
      ASSERT_GE(step.length, 1u);
      i += step.length;
      walked = i;
    }
    EXPECT_EQ(walked, r.in.size());
    EXPECT_EQ(got, r.cps);
    EXPECT_EQ(text::validUtf8(r.in), r.valid);
  }
}

TEST(Utf8, EncodesEachLengthAndCountsCodePoints) {
  std::string s;
  for (char32_t cp : {char32_t{'A'}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
                      char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}})
    text::appendUtf8(s, cp);
  EXPECT_EQ(s.size(), 1u + 1 + 2 + 2 + 3 + 3 + 4 + 4);
  EXPECT_TRUE(text::validUtf8(s));
  EXPECT_EQ(text::codePoints(s), 8u);
  EXPECT_EQ(text::codePoints("O — выключить"), 13u);
  EXPECT_EQ(text::codePoints(""), 0u);
}

TEST(Utf8, ACharacterCutAtTheEndIsToldFromBrokenText) {
  struct row {
    std::string in;
    std::size_t tail;      // bytes of a sequence whose rest is missing
    std::string replaced;  // every byte that starts nothing as U+FFFD
  };
  // clang-format off
  const row rows[] = {
      {"", 0, ""},
      {"ok", 0, "ok"},
      {"\xD0\x9F", 0, "\xD0\x9F"},                    // П, whole
      {"x\xD0", 1, "x\xEF\xBF\xBD"},                   // П cut after its lead byte
      {"\xE2\x80", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},    // … cut after two of three
      {"\xE0", 1, "\xEF\xBF\xBD"},                    // a lead byte that still has a future
      {"\xE0\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},    // overlong: broken, not cut
      {"\xF0\x9F\x98", 3, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x80", 0, "\xEF\xBF\xBD"},                    // a stray continuation
      {"a\xFF" "b", 0, "a\xEF\xBF\xBD" "b"},
  };
  // clang-format on
  for (const auto& r : rows) {
    EXPECT_EQ(text::incompleteTail(r.in), r.tail) << r.in;
    EXPECT_EQ(text::replaceInvalid(r.in), r.replaced) << r.in;
  }
}

TEST(Utf16, CommandLineArrivesAsUtf8) {
  const char16_t* argv[] = {u"quorvel.exe", u"-send", u"\u041F\\n", u"касса 5.log"};
  EXPECT_EQ(text::argumentsFromUtf16(4, argv),
            (std::vector<std::string>{"quorvel.exe", "-send", "\xD0\x9F\\n", "касса 5.log"}));
  EXPECT_TRUE(text::argumentsFromUtf16(0, argv).empty());
}

TEST(Utf16, RoundTripsText) {
  const std::string texts[] = {"", "COM7", "\\\\.\\COM12", "Привет, касса — ёлка", "\xF0\x9F\x98\x80 lamp"};
  for (const auto& t : texts) {
    auto wide = text::toUtf16(t);
    ASSERT_TRUE(wide) << t;
    EXPECT_EQ(text::fromUtf16(wide->data(), wide->size()), t);
  }
  EXPECT_EQ(*text::toUtf16("Ё"), u"\u0401");
  EXPECT_EQ(*text::toUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
}

TEST(Utf16, BrokenInputBecomesReplacement) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct wideRow {
    std::u16string in;
    std::string out;
  };
  const wideRow wide[] = {
      {{0xD800, u'A'}, fffd + "A"},     // high surrogate without its low half
      {{u'A', 0xDC00}, "A" + fffd},     // low surrogate alone
      {{u'A', 0xD83D}, "A" + fffd},     // high surrogate at the very end
      {{0xDE00, 0xD83D}, fffd + fffd},  // halves in the wrong order
      {{u'A', 0, u'B'}, "A"},           // stops at NUL
  };
  for (const auto& r : wide) EXPECT_EQ(text::fromUtf16(r.in.data(), r.in.size()), r.out);

  struct narrowRow {
    std::string in;
    std::u16string out;
  };
  const narrowRow narrow[] = {
      {"\xFF"
       "A",
       u"\uFFFDA"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xE2\x82", u"\uFFFD\uFFFD"},                      // cut short
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const auto& r : narrow) EXPECT_EQ(text::toUtf16(r.in), r.out);
}

TEST(Utf16, NulIsRejectedUnlessAllowed) {
  const std::string withNul("COM7\0x", 6);
  EXPECT_FALSE(text::toUtf16(withNul).has_value());
  auto kept = text::toUtf16(withNul, true);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, std::u16string(u"COM7\0x", 6));
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  // Every white-space character, in UTF-8, on both sides of a word.
  // clang-format off
  const std::string spaces[] = {
      " ",            "\t",           "\n",           "\v",           "\f",           "\r",
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x85", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
  };
  // clang-format on
  for (const auto& s : spaces) {
    SCOPED_TRACE(s);
    EXPECT_EQ(text::trimSpace(s + s + "да нет" + s), "да нет");
    EXPECT_EQ(text::trimSpace(s), "");
  }

  struct row {
    std::string in, out;
  };
  const row rows[] = {
      {"", ""},
      {"abc", "abc"},
      {"  a  b  ", "a  b"},
      {"\r\n7\r\n", "7"},
      // Near misses stay: zero-width space U+200B, U+2010, U+205E, U+3001,
      // and a lone byte of a cut-off character.
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
      {"\xE2\x80\x90x", "\xE2\x80\x90x"},
      {"x\xE2\x81\x9E", "x\xE2\x81\x9E"},
      {"\xE3\x80\x81x", "\xE3\x80\x81x"},
      {"x \xC2", "x \xC2"},
      {"\xA0x", "\xA0x"},
      // A letter whose last byte looks like the end of a blank: Ѡ is D1 A0.
      {"x\xD1\xA0", "x\xD1\xA0"},
      {"ё ", "ё"},
  };
  for (const auto& r : rows) EXPECT_EQ(text::trimSpace(r.in), r.out) << r.in;
}

TEST(Hex, DigitsOfEitherCaseAndUpperCasePairs) {
  const std::string digits = "0123456789abcdefABCDEF";
  for (std::size_t i = 0; i < digits.size(); ++i)
    EXPECT_EQ(text::hexValue(digits[i]), i < 16 ? int(i) : int(i) - 6);
  for (char c : {'g', 'G', 'x', ' ', '/', ':', '@', '`', '\0', '\xFF'})
    EXPECT_EQ(text::hexValue(c), -1) << int(c);

  EXPECT_EQ(text::hexPairs(std::vector<std::uint8_t>{}), "");
  EXPECT_EQ(text::hexPairs(std::vector<std::uint8_t>{0x00}), "00");
  EXPECT_EQ(text::hexPairs(std::vector<std::uint8_t>{0x52, 0x0D, 0x0A, 0xAB, 0xFF}), "52 0D 0A AB FF");
}

TEST(Quoted, EscapesOnlyQuoteAndBackslash) {
  EXPECT_EQ(text::quoted(""), "\"\"");
  EXPECT_EQ(text::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(text::quoted("ёлка\n\t%"), "\"ёлка\n\t%\"");
}

TEST(Integers, PrefixedFormsAsTheOptionParserTakesThem) {
  struct row {
    std::string text;
    bool ok;
    std::int64_t value;
  };
  const row rows[] = {{"0", true, 0},
                      {"9600", true, 9600},
                      {"+7", true, 7},
                      {"-12", true, -12},
                      {"0x1F", true, 31},
                      {"0X1f", true, 31},
                      {"017", true, 15},
                      {"0o17", true, 15},
                      {"0b101", true, 5},
                      {"-0x10", true, -16},
                      {"08", false, 0},
                      {"0x", false, 0},
                      {"", false, 0},
                      {"-", false, 0},
                      {"12abc", false, 0},
                      {" 1", false, 0},
                      {"1_000", false, 0},
                      {"9223372036854775807", true, INT64_MAX},
                      {"-9223372036854775808", true, INT64_MIN},
                      {"9223372036854775808", false, 0},
                      {"-9223372036854775809", false, 0}};
  for (const auto& r : rows) {
    auto v = text::parsePrefixedInteger(r.text);
    EXPECT_EQ(v.has_value(), r.ok) << r.text;
    if (r.ok && v) {
      EXPECT_EQ(*v, r.value) << r.text;
    }
  }
}

TEST(Integers, PlainSignedDecimalAsTheVerdictTakesIt) {
  struct row {
    std::string text;
    std::optional<std::int64_t> value;
  };
  const row rows[] = {
      {"7", 7},
      {"+7", 7},
      {"007", 7},
      {"-3", -3},
      {"0", 0},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      // What the option parser would take is no plain decimal.
      {"0x1F", std::nullopt},
      {"0b1", std::nullopt},
      {"1e3", std::nullopt},
      {"12abc", std::nullopt},
      {"1 2", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"+-7", std::nullopt},
      {"--7", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"\xD9\xA7", std::nullopt},  // an Arabic-Indic seven
  };
  for (const auto& r : rows) EXPECT_EQ(text::parseSignedDecimal(r.text), r.value) << r.text;
  // The leading zeros a decimal may have are octal to the option parser.
  EXPECT_EQ(text::parsePrefixedInteger("017"), 15);
  EXPECT_EQ(text::parseSignedDecimal("017"), 17);
}
