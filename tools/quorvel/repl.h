// Manual mode: the technician types commands for the board and sees what it
// answers, until an exit word or the end of input.
#pragma once

#include "console.h"
#include "serial.h"

namespace quorvel {

void repl(logger& log, serial::Port& port);

}  // namespace quorvel
