// The C library's text for an error code as the program shows it (internal to
// failure_posix.cpp; exposed for its tests).
#pragma once

#include <string>
#include <string_view>

namespace failure {

// A system's text without the full stops, blanks and line ends after it, so
// it reads as the last part of a line the program ends itself
// ("не удалось открыть /dev/ttyUSB0: <text>").
std::string withoutClosingStop(std::string_view text);

}  // namespace failure
