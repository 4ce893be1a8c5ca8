// The platform seam of the program: standard streams, the log file and the
// process start. platform_windows.cpp and platform_posix.cpp implement it;
// nothing else in the program knows which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "serial.h"

namespace quorvel::platform {

// Once at start: POSIX ignores SIGPIPE so a vanished reader of standard
// output can't kill the run; Windows sets up the console event handler that
// waits for a line to be out (see holdInterrupts).
void init();

// Held around one message line on its way to the console and the log: what
// ends a run from outside (Ctrl+C, a closed terminal or console window, a
// termination request) waits until the line is in both, so a line the
// console shows is never missing from the log. It acts right after.
void holdInterrupts();
void releaseInterrupts();

// UTF-8 text to standard output / standard error, whole, unbuffered. A
// Windows console gets it as UTF-16 so Cyrillic shows under any code page;
// a pipe or a file gets the bytes unchanged. Failures are ignored.
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// Up to cap bytes of standard input as UTF-8 (a Windows console is read as
// UTF-16 and converted). 0 at end of input or on failure.
std::size_t readIn(char* buf, std::size_t cap);

// The log file: created or emptied, readable and writable, 0666 before umask.
using File = std::intptr_t;
std::expected<File, serial::Error> createFile(const std::string& name);
// Writes all of text; failures are ignored.
void writeFile(File f, std::string_view text);
void closeFile(File f);

}  // namespace quorvel::platform

namespace quorvel {
// The run itself, given the command line as UTF-8 (program name first).
int run(const std::vector<std::string>& args);
}  // namespace quorvel
