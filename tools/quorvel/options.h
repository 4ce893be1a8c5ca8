// The eight command-line options and their parser. Single or double dash,
// a value after '=' or in the next argument, switches by name alone or with
// =true/=false. An argument that is not an option is a parsing failure, as
// is a speed (-baud) outside 0..2^32-1.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

// The defaults of the options that take a number; the usage listing shows
// them from here.
inline constexpr std::int64_t defaultBaud = 9600;
inline constexpr std::int64_t defaultListen = 6;    // seconds
inline constexpr std::int64_t defaultPause = 1200;  // milliseconds

struct options {
  bool list = false;
  std::string port;
  std::int64_t baud = defaultBaud;
  std::string send;
  std::int64_t listen = defaultListen;  // seconds
  std::int64_t pause = defaultPause;    // milliseconds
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

}  // namespace quorvel
