// Checking that bytes are UTF-8, for telling logs from files in another
// encoding. (The one UTF-8 checker of quorvel-report.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace report {

// True when the bytes are well-formed UTF-8: no overlong forms, no
// surrogates, nothing past U+10FFFF, no sequence cut short.
bool validUtf8(std::string_view s);

// How many bytes at the end of s are the start of one UTF-8 sequence whose
// remaining bytes are missing (0 to 3): what a file cut inside a character
// ends with.
std::size_t cutSequence(std::string_view s);

}  // namespace report

namespace report {

// The text with every byte that is not part of well-formed UTF-8 replaced by
// U+FFFD: for file names, which on POSIX may be any bytes.
std::string printable(std::string_view s);

}  // namespace report
