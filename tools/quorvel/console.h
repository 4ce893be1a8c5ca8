// The run log and console input: every message line goes to the console and
// to quorvel.log, and typed lines come back as UTF-8 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format.h"
#include "platform.h"

namespace quorvel {

// The run log. Each Printf line reaches standard output and then the log file
// at once, each ended by a single line feed; nothing is held back.
class logger {
 public:
  logger() = default;
  explicit logger(platform::File f) : f_(f) {}
  logger(logger&& other) noexcept : f_(other.f_) { other.f_.reset(); }
  logger& operator=(logger&&) = delete;
  logger(const logger&) = delete;
  ~logger() { Close(); }

  template <class... A>
  void Printf(std::string_view fmt, const A&... args) {
    line(format(fmt, args...));
  }
  // Closes the file; the logger prints to the console alone afterwards.
  void Close();

 private:
  void line(std::string text);
  std::optional<platform::File> f_;
};

// Creates or empties the log file. When that fails, says so on the console
// and gives a logger that prints to the console alone.
logger newLog(const std::string& name);

// One line of standard input with its line ending; at end of input, what was
// read before it (possibly empty) without one. Text beyond the line stays
// for the next call, so piped input is read line by line.
std::string readLine();

// The Enter pause that ends every run, so a double-clicked console window
// stays readable. The prompt goes to the console only.
void wait();

}  // namespace quorvel
