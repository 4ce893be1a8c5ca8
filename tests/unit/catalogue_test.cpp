// The two candidate lists against their byte tables: row numbers are what
// the technician types back, so every row's place and bytes are fixed.
#include "catalogue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "format.h"
#include "text.h"

using quorvel::candidate;
using serial::Bytes;

namespace {

// One expected catalogue entry: dialect and label are compared as plain strings with the
// candidate's fields, and hex spells out the exact bytes the candidate must send.
struct row {
  const char* dialect;
  const char* label;
  const char* hex;  // every byte sent, "52 45 44 0D 0A"
};

// Reads whitespace-separated hex tokens one at a time, so "52 45 44 0D 0A" becomes five bytes; an
// empty string gives an empty Bytes, and reading stops at the first token that is not hex.
Bytes fromHex(const char* hex) {
  Bytes out;
  std::istringstream in(hex);
  unsigned v;
  while (in >> std::hex >> v) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Order is part of the contract: the entry at index i is the row numbered i + 1 that the
// technician types back, so inserting or moving an entry renumbers every row after it.
const row commandRows[] = {
    {"вопрос", "?", "3F 0D 0A"},
    {"вопрос", "help", "68 65 6C 70 0D 0A"},
    {"вопрос", "HELP", "48 45 4C 50 0D 0A"},
    {"вопрос", "AT", "41 54 0D 0A"},
    {"вопрос", "V (version)", "56 0D 0A"},
    {"буква", "R — красный", "52"},
    {"буква+перевод строки", "R — красный", "52 0A"},
    {"буква", "G — зелёный", "47"},
    {"буква+перевод строки", "G — зелёный", "47 0A"},
    {"буква", "B — синий", "42"},
    {"буква+перевод строки", "B — синий", "42 0A"},
    {"буква", "Y — жёлтый", "59"},
    {"буква+перевод строки", "Y — жёлтый", "59 0A"},
    {"буква", "W — белый", "57"},
    {"буква+перевод строки", "W — белый", "57 0A"},
    {"буква", "O — выключить", "4F"},
    {"буква+перевод строки", "O — выключить", "4F 0A"},
    {"цифра", "1", "31"},
    {"цифра+перевод строки", "1", "31 0A"},
    {"цифра", "2", "32"},
    {"цифра+перевод строки", "2", "32 0A"},
    {"цифра", "3", "33"},
    {"цифра+перевод строки", "3", "33 0A"},
    {"цифра", "0", "30"},
    {"цифра+перевод строки", "0", "30 0A"},
    {"слово", "RED", "52 45 44 0D 0A"},
    {"слово", "GREEN", "47 52 45 45 4E 0D 0A"},
    {"слово", "BLUE", "42 4C 55 45 0D 0A"},
    {"слово", "OFF", "4F 46 46 0D 0A"},
    {"слово", "ON", "4F 4E 0D 0A"},
    {"байт", "0x01", "01"},
    {"байт", "0x02", "02"},
    {"байт", "0x03", "03"},
    {"байт", "0x04", "04"},
    {"байт", "0x05", "05"},
    {"цвет", "#FF0000", "23 46 46 30 30 30 30 0A"},
    {"цвет", "255,0,0", "32 35 35 2C 30 2C 30 0A"},
    {"цвет", "R255G000B000", "52 32 35 35 47 30 30 30 42 30 30 30 0A"},
};

// Checked the same way as commandRows, and its order fixes the row numbers of the off list.
const row offRows[] = {
    {"цвет", "#000000", "23 30 30 30 30 30 30 0A"},
    {"цвет", "#000000 (CRLF)", "23 30 30 30 30 30 30 0D 0A"},
    {"цвет", "000000", "30 30 30 30 30 30 0A"},
    {"цвет", "0,0,0", "30 2C 30 2C 30 0A"},
    {"цвет", "0 0 0", "30 20 30 20 30 0A"},
    {"цвет", "R000G000B000", "52 30 30 30 47 30 30 30 42 30 30 30 0A"},
    {"цвет", "R0G0B0", "52 30 47 30 42 30 0A"},
    {"цвет", "rgb(0,0,0)", "72 67 62 28 30 2C 30 2C 30 29 0A"},
    {"яркость", "0%", "30 25 0A"},
    {"яркость", "BRIGHT 0", "42 52 49 47 48 54 20 30 0D 0A"},
    {"яркость", "DIM 0", "44 49 4D 20 30 0D 0A"},
    {"слово", "OFF (LF)", "4F 46 46 0A"},
    {"слово", "OFF (CRLF)", "4F 46 46 0D 0A"},
    {"слово", "off (LF)", "6F 66 66 0A"},
    {"слово", "off (CRLF)", "6F 66 66 0D 0A"},
    {"слово", "Off (LF)", "4F 66 66 0A"},
    {"слово", "Off (CRLF)", "4F 66 66 0D 0A"},
    {"слово", "BLACK (LF)", "42 4C 41 43 4B 0A"},
    {"слово", "BLACK (CRLF)", "42 4C 41 43 4B 0D 0A"},
    {"слово", "CLEAR (LF)", "43 4C 45 41 52 0A"},
    {"слово", "CLEAR (CRLF)", "43 4C 45 41 52 0D 0A"},
    {"слово", "NONE (LF)", "4E 4F 4E 45 0A"},
    {"слово", "NONE (CRLF)", "4E 4F 4E 45 0D 0A"},
    {"слово", "STOP (LF)", "53 54 4F 50 0A"},
    {"слово", "STOP (CRLF)", "53 54 4F 50 0D 0A"},
    {"слово", "RESET (LF)", "52 45 53 45 54 0A"},
    {"слово", "RESET (CRLF)", "52 45 53 45 54 0D 0A"},
    {"буква", "O", "4F"},
    {"буква+LF", "O", "4F 0A"},
    {"буква+CRLF", "O", "4F 0D 0A"},
    {"буква", "o", "6F"},
    {"буква+LF", "o", "6F 0A"},
    {"буква+CRLF", "o", "6F 0D 0A"},
    {"буква", "X", "58"},
    {"буква+LF", "X", "58 0A"},
    {"буква+CRLF", "X", "58 0D 0A"},
    {"буква", "x", "78"},
    {"буква+LF", "x", "78 0A"},
    {"буква+CRLF", "x", "78 0D 0A"},
    {"буква", "0", "30"},
    {"буква+LF", "0", "30 0A"},
    {"буква+CRLF", "0", "30 0D 0A"},
    {"буква", "N", "4E"},
    {"буква+LF", "N", "4E 0A"},
    {"буква+CRLF", "N", "4E 0D 0A"},
    {"буква", "Q", "51"},
    {"буква+LF", "Q", "51 0A"},
    {"буква+CRLF", "Q", "51 0D 0A"},
    {"байт", "0x00", "00"},
    {"байт", "0x06", "06"},
    {"байт", "0x07", "07"},
    {"байт", "0x08", "08"},
    {"байт", "0x09", "09"},
    {"байт", "0x0A", "0A"},
    {"байт", "0xFF", "FF"},
};

template <std::size_t N>
void expectRows(const std::vector<candidate>& got, const row (&want)[N]) {
  // ASSERT rather than EXPECT: on a size mismatch it returns from this helper before the loop can
  // index past the end of got.
  ASSERT_EQ(got.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    // The trace counts from 1, like the row numbers a technician types.
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(got[i].dialect, want[i].dialect);
    EXPECT_EQ(got[i].label, want[i].label);
    EXPECT_EQ(got[i].send, fromHex(want[i].hex));
  }
}

// Labels are read in a 22-character column and must not move the cursor.
void expectReadableLabels(const std::vector<candidate>& list, std::size_t longest) {
  // Width is counted in code points, not bytes: the Cyrillic letters and the dash take more than
  // one byte each in UTF-8 but occupy one column each.
  std::size_t most = 0;
  for (const auto& c : list) {
    SCOPED_TRACE(c.label);
    // Only control bytes and DEL fail; every byte of a multi-byte UTF-8 character is 0x80 or
    // above, so non-ASCII labels pass.
    for (unsigned char ch : c.label) EXPECT_FALSE(ch < 0x20 || ch == 0x7F);
    EXPECT_LT(text::codePoints(c.label), 22u);
    EXPECT_FALSE(c.send.empty());
    most = std::max(most, text::codePoints(c.label));
  }
  // Pinning the exact widest length catches a label that grows, even if it stays under the
  // 22-column limit.
  EXPECT_EQ(most, longest);
}

// Every call gives the whole table afresh, whatever an earlier caller did to
// the list it got: a list kept between calls (built once and handed out, or
// built onto on every call) shows up here. decltype(auto): a list handed out
// by reference is changed in place, as a careless caller would.
template <class F, std::size_t N>
void expectFreshOnEveryCall(F make, const row (&want)[N]) {
  {
    // If make returns a reference to a stored list, first aliases it and the edits below reach
    // that list; if make returns by value, they touch only this copy.
    decltype(auto) first = make();
    ASSERT_FALSE(first.empty());
    // Three separate kinds of damage (an extra byte, a longer label and a missing last row) that
    // expectRows detects by bytes, label and size respectively.
    first.front().send.push_back(0x55);
    first.front().label += "!";
    first.pop_back();
  }
  // Two more calls rather than one, so a list that is appended to on every call is caught by a
  // size that keeps growing, not only by the damage above.
  for (int call = 2; call <= 3; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    expectRows(make(), want);
  }
}

}  // namespace

TEST(Catalogue, MatchesTheByteTable) {
  auto list = quorvel::catalogue();
  expectRows(list, commandRows);
  // 13 is the code-point count of the widest label, not its byte length.
  expectReadableLabels(list, 13);  // "O — выключить"
}

TEST(Catalogue, OffListMatchesTheByteTable) {
  auto list = quorvel::offCatalogue();
  expectRows(list, offRows);
  // "#000000 (CRLF)" is pure ASCII, so here 14 code points are also 14 bytes.
  expectReadableLabels(list, 14);  // "#000000 (CRLF)"
}

TEST(Catalogue, EveryCallGivesTheWholeTableAfresh) {
  // Each list is checked on its own, so damage done to one cannot hide a fault in the other.
  expectFreshOnEveryCall(quorvel::catalogue, commandRows);
  expectFreshOnEveryCall(quorvel::offCatalogue, offRows);
}
