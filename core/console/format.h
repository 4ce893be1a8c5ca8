// printf-style formatting for the program's messages.
//
// Verbs: %s (text), %d (integer), %v (an error's message, made safe to show
// as text::visibleText makes it, or any other value as is),
// %q (text in double quotes, with \" and \\ escaped), %x/%X (hexadecimal),
// %% (a percent sign). Flags: '-' pads on the right, '0' pads with zeros, and
// a width. Widths count code points, not bytes, so Cyrillic columns line up.
// Values are inserted as they are: a '%' inside a value is never a verb.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "failure.h"

namespace console {

class fmtArg {
 public:
  template <class T>
  requires std::is_integral_v<T> fmtArg(T v) : v_(static_cast<std::int64_t>(v)) {}
  fmtArg(std::string_view s) : v_(s) {}
  fmtArg(const std::string& s) : v_(std::string_view(s)) {}
  fmtArg(const char* s) : v_(std::string_view(s)) {}
  fmtArg(const failure::Error& e) : v_(&e) {}

  const std::variant<std::int64_t, std::string_view, const failure::Error*>& value() const { return v_; }

 private:
  std::variant<std::int64_t, std::string_view, const failure::Error*> v_;
};

std::string formatArgs(std::string_view format, std::initializer_list<fmtArg> args);

template <class... A>
std::string format(std::string_view fmt, const A&... args) {
  return formatArgs(fmt, {fmtArg(args)...});
}

}  // namespace console
