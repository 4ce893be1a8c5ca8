// The toolbox every program of the tree takes its small text helpers from:
// UTF-8 walking and validation, UTF-16 both ways, counting code points,
// trimming, hex digits, the escapes of typed text and the display of bytes,
// and integers as typed. Pure functions with no platform code, so each is
// tested on Linux also where only Windows uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text {

using Bytes = std::vector<std::uint8_t>;

// U+FFFD, what a broken sequence becomes wherever text is converted.
constexpr char32_t replacement = 0xFFFD;

// One step of a walk over UTF-8 text: the code point that starts at a byte
// and how many bytes it takes. A byte that starts no well-formed sequence
// (a stray continuation, an overlong form, a surrogate, a value past
// U+10FFFF, a sequence cut short) is one byte long and not valid.
struct utf8Step {
  char32_t cp = replacement;
  std::size_t length = 1;
  bool valid = false;
};
utf8Step utf8At(std::string_view s, std::size_t at);

// True when the bytes are well-formed UTF-8 throughout.
bool validUtf8(std::string_view s);

// How many bytes at the end of s (0 to 3) begin one UTF-8 sequence whose
// remaining bytes are missing: what a file cut inside a character ends with.
std::size_t incompleteTail(std::string_view s);

// The text with each byte that starts no well-formed sequence replaced by
// U+FFFD: for names, which on POSIX may be any bytes.
std::string replaceInvalid(std::string_view s);

// The text as it may be shown on a console or written to a log: each byte
// that starts no well-formed sequence becomes U+FFFD (as replaceInvalid), and
// each control character (C0, DEL and C1: U+0000..U+001F, U+007F..U+009F) is
// written out visibly, so no escape sequence can move a cursor or wipe a
// screen: \t, \n and \r as such, any other as \x and two upper-case hex
// digits for each of its bytes ("\x1B", "\xC2\x85"), the escapes unescape
// reads back. A backslash stays as it is. The report shows log text this
// way, and quorvel's log every value from outside (a technician's own words,
// port and folder names, the system's messages).
std::string visibleText(std::string_view s);

// Appends the UTF-8 bytes of a code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t cp);

// Number of code points in UTF-8 text: each byte that is not a continuation
// byte starts one. Padding counts with this, so Cyrillic columns line up.
std::size_t codePoints(std::string_view s);

// Decodes UTF-16 units to UTF-8, stopping at the first NUL unit or after n
// units. An unpaired surrogate becomes U+FFFD.
std::string fromUtf16(const char16_t* units, std::size_t n);

// A command line given as NUL-terminated UTF-16 strings (Windows' wmain), as
// UTF-8 texts, program name first.
std::vector<std::string> argumentsFromUtf16(int argc, const char16_t* const* argv);

// Encodes UTF-8 text as UTF-16; each broken sequence becomes U+FFFD.
// Nothing when the text holds a NUL character and nulOk is false (such a
// text can't become a NUL-terminated system string).
std::optional<std::u16string> toUtf16(std::string_view s, bool nulOk = false);

// The text without white space at either end, white space as Unicode defines
// it: ASCII blank, tab, LF, VT, FF, CR, and U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 in UTF-8.
std::string_view trimSpace(std::string_view s);

// The text with A..Z made a..z; every other byte (Cyrillic included) as it is.
std::string lowerAscii(std::string_view s);

// The value of one hex digit of either case, or -1.
int hexValue(char c);

// Bytes as upper-case hex pairs separated by blanks: "52 0D 0A".
std::string hexPairs(std::span<const std::uint8_t> bytes);

// Text between double quotes with a backslash before each double quote and
// each backslash (the formatter's %q).
std::string quoted(std::string_view s);

// Display text for a byte sequence: "(ничего)" for no bytes, else the
// printable projection in quotes (bytes 20..7E as themselves, every other
// byte as '.') and the bytes in hex in square brackets:
//   "R.."  [52 0D 0A]
std::string quote(std::span<const std::uint8_t> bytes);

// Typed text to bytes: \n \r \t \\ and \xNN (either case of hex digit) are
// escapes; every other character, a lone backslash included, stands for its
// own UTF-8 bytes. "\x" without two hex digits is copied as typed.
Bytes unescape(std::string_view typed);

// An integer as the option parser takes it (Go's flag rules): an optional
// sign, then decimal, 0x/0X hex, 0o/0O or a leading 0 octal, 0b/0B binary,
// within the signed 64-bit range. Nothing for any other text.
std::optional<std::int64_t> parsePrefixedInteger(std::string_view s);

// A plain signed decimal integer: an optional "+" or "-", then ASCII digits
// only, within the signed 64-bit range. Nothing for any other text.
std::optional<std::int64_t> parseSignedDecimal(std::string_view s);

}  // namespace text
