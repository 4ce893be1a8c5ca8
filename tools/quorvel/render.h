// How bytes on the serial line are shown (quote), and how typed text becomes
// bytes (unescape): the program's names for the toolbox's two functions.
#pragma once

#include "text.h"

namespace quorvel {

using text::quote;
using text::unescape;

}  // namespace quorvel
