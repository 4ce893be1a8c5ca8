// Text a person typed, made fit for a log line that someone reads later.
#include "text.h"

namespace text {

namespace {

constexpr char upperHex[] = "0123456789ABCDEF";

// C0 controls, DEL and the C1 controls U+0080..U+009F.
bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string visibleControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto step = utf8At(s, i);
    if (!step.valid) {
      appendUtf8(out, replacement);
    } else if (!isControl(step.cp)) {
      out.append(s.substr(i, step.length));
    } else if (step.cp == '\t') {
      out += "\\t";
    } else if (step.cp == '\r') {
      out += "\\r";
    } else if (step.cp == '\n') {
      out += "\\n";
    } else {
      for (std::size_t k = 0; k < step.length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        out += "\\x";
        out += upperHex[b >> 4];
        out += upperHex[b & 0x0F];
      }
    }
    i += step.length;
  }
  return out;
}

}  // namespace text
