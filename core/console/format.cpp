#include "format.h"

#include <cstdio>

#include "text.h"

namespace console {

namespace {

struct flags {
  bool left = false;
  bool zero = false;
  std::size_t width = 0;
};

void pad(std::string& out, std::string_view text, const flags& s) {
  std::size_t n = text::codePoints(text);
  std::size_t fill = s.width > n ? s.width - n : 0;
  if (s.left) {
    out += text;
    out.append(fill, ' ');
  } else if (s.zero && !text.empty() && (text[0] == '-' || text[0] == '+')) {
    out += text[0];
    out.append(fill, '0');
    out += text.substr(1);
  } else {
    out.append(fill, s.zero ? '0' : ' ');
    out += text;
  }
}

std::string integer(std::int64_t v, char verb) {
  char buf[32];
  if (verb == 'x' || verb == 'X') {
    // Hexadecimal of the value's magnitude, with a sign in front when negative.
    std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::snprintf(buf, sizeof buf, verb == 'x' ? "%s%llx" : "%s%llX", v < 0 ? "-" : "",
                  static_cast<unsigned long long>(mag));
  } else {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  }
  return buf;
}

// The text a verb makes of one value. A value of the wrong kind is shown the
// way it is rather than dropped, marked so a reader sees the mismatch.
std::string render(char verb, const fmtArg& arg) {
  const auto& v = arg.value();
  if (auto* i = std::get_if<std::int64_t>(&v)) {
    if (verb == 'd' || verb == 'v' || verb == 'x' || verb == 'X') return integer(*i, verb);
    return std::string("%!") + verb + "(" + integer(*i, 'd') + ")";
  }
  // An error's message comes from outside (the system's words, a name the
  // technician typed): shown as outside text is, never raw.
  std::string text = std::holds_alternative<std::string_view>(v)
                         ? std::string(std::get<std::string_view>(v))
                         : text::visibleText(std::get<const failure::Error*>(v)->Message());
  if (verb == 's' || verb == 'v') return text;
  if (verb == 'q') return text::quoted(text);
  return std::string("%!") + verb + "(" + text + ")";
}

}  // namespace

std::string formatArgs(std::string_view format, std::initializer_list<fmtArg> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    flags s;
    ++i;
    for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i)
      (format[i] == '-' ? s.left : s.zero) = true;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
      s.width = s.width * 10 + static_cast<std::size_t>(format[i] - '0');
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    char verb = format[i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next == args.end()) {
      out += std::string("%!") + verb + "(MISSING)";
      continue;
    }
    pad(out, render(verb, *next++), s);
  }
  return out;
}

}  // namespace console
