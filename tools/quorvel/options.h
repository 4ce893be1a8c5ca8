// The eight command-line options and their parser. Single or double dash,
// a value after '=' or in the next argument, switches by name alone or with
// =true/=false; parsing stops at the first argument that is not an option.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

struct options {
  bool list = false;
  std::string port;
  std::int64_t baud = 9600;
  std::string send;
  std::int64_t listen = 6;   // seconds
  std::int64_t pause = 1200; // milliseconds
  bool off = false;
  bool repl = false;
};

struct parsed {
  enum outcome { run, help, failed };
  outcome what = run;
  options opts;
  // For help and failed: what goes to standard error (the problem, then the
  // usage listing).
  std::string message;
};

// args are the arguments after the program's name; prog is the name as
// invoked, shown in the usage listing.
parsed parseOptions(std::string_view prog, std::span<const std::string> args);

// A signed 64-bit integer as typed: optional sign, then decimal, 0x/0X hex,
// 0o/0O or a leading 0 octal, 0b/0B binary. False when the text is not such
// a number or does not fit in 64 bits.
bool parseInteger(std::string_view text, std::int64_t& out);

}  // namespace quorvel
