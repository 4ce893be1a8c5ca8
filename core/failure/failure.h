// A failure as a value, for every room of the tree: the serial library, the
// log files, the report's files, the simulated board. The text is what a
// technician reads; the system's code, when the failure came from the
// system, is what decisions (the port advice) look for.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace failure {

// A failure as a value: a message, the system's error code when the failure
// came from the system, and the error it wraps, if any.
class Error {
 public:
  // A failure reported by the system, with its code (a Windows error code on
  // Windows, an errno value elsewhere) and the system's own text for it.
  static Error System(long code);
  // Plain text: carries no code, so no advice ever matches it.
  static Error Text(std::string message);
  // Text in front of another error, whose code stays reachable.
  static Error Wrap(std::string prefix, Error cause);

  // The whole message, with the messages of wrapped errors after prefixes.
  std::string Message() const;
  // The code of this error itself, not of the errors it wraps.
  std::optional<long> Code() const { return code_; }
  const Error* Cause() const { return cause_.get(); }
  // True when this error or any error wrapped inside it has the code.
  bool Is(long code) const;

 private:
  std::string text_;
  std::optional<long> code_;
  std::shared_ptr<const Error> cause_;
};

// The system's text for an error code (FormatMessage on Windows, strerror
// elsewhere), without its trailing line end.
std::string SystemMessage(long code);

}  // namespace failure
