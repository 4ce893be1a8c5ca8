// How bytes on the serial line are shown, and how typed text becomes bytes.
#pragma once

#include <string>
#include <string_view>

#include "serial.h"

namespace quorvel {

// Display text for a byte sequence: "(ничего)" for no bytes, else the
// printable projection in quotes (bytes 20..7E as themselves, every other
// byte as '.') and the bytes in upper-case hexadecimal in square brackets:
//   "R.."  [52 0D 0A]
std::string quote(const serial::Bytes& bytes);

// Typed text to bytes: \n \r \t \\ and \xNN (either case of hex digit) are
// escapes; every other character, a lone backslash included, stands for its
// own UTF-8 bytes. "\x" without two hex digits is copied as typed.
serial::Bytes unescape(std::string_view text);

// The text without white space at either end, white space as Unicode defines
// it: ASCII blank, tab, LF, VT, FF, CR, and U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 in UTF-8.
std::string_view trimSpace(std::string_view text);

}  // namespace quorvel
