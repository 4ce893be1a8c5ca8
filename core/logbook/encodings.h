// The ways a log comes back re-encoded by the tools on its way: Notepad's
// "ANSI" on a Russian Windows (cp1251), a console's copy (cp866), Notepad's
// "Unicode" (UTF-16 with its mark, either byte order). Each is turned back
// into quorvel's own UTF-8; the reader decides which one a file is in, and
// only where the result reads as a quorvel log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace logbook {

enum class encoding { utf8, cp1251, cp866, utf16le, utf16be };

// As the file is marked: "cp1251", "cp866", "UTF-16 LE", "UTF-16 BE"; empty
// for UTF-8.
std::string_view encodingName(encoding e);

// A line in a one-byte code page as UTF-8. The characters of quorvel's texts
// the code page lacks (arrows, and in cp866 also «», — and …) come back as a
// converter writes them in their place ("->", "<<", "--", "...", or "?"
// from Notepad); those are put back where quorvel's texts have them, in the
// text before a line's closing rendering, never inside it.
std::string fromCodePage(std::string_view line, encoding e);

// UTF-16 in pieces of any size to UTF-8: a byte or a surrogate left over at
// a piece's end waits for the next. A unit that makes no character (a lone
// surrogate) becomes U+FFFD.
class utf16Decoder {
 public:
  explicit utf16Decoder(bool bigEndian) : big_(bigEndian) {}
  void feed(std::string_view bytes, std::string& out);

 private:
  bool big_;
  int odd_ = -1;       // a byte waiting for its pair
  char16_t high_ = 0;  // a high surrogate waiting for its low one
};

}  // namespace logbook
