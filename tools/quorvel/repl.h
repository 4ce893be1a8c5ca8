// Manual mode: the technician types commands for the board and sees what it
// answers, until an exit word or the end of input.
#pragma once

#include <optional>
#include <string_view>

#include "run_log.h"
#include "serial.h"

namespace quorvel {

// One typed line (its line ending, if any, still on it) as the bytes to send,
// or nothing when the line is an exit word (":q", "exit", ":quit", ":выход",
// exact, white space around it allowed). CR and LF come off the end only; a
// line that begins with ":raw " at its very first character is sent as the
// rest converted, without a line end; every other line, blanks and all, is
// converted and gets one LF.
std::optional<serial::Bytes> typedCommand(std::string_view line);

// Shows the help, then prompt, read, send and a 700 ms answer window for each
// line, until an exit word. The end of console input ends the mode as an
// exit word does; a last line cut off by the end of input (no line feed) is
// still sent first.
void repl(logger& log, serial::Port& port);

}  // namespace quorvel
