// Reading one quorvel log into a record. The log is fed in pieces of any size
// (a file is read a block at a time) and only what the record needs is kept,
// never the log itself. Tolerates a byte-order mark, CR LF (and CR CR LF)
// line ends, blank lines before the first, a log cut off at any byte, lines
// with bytes that are not UTF-8 (replaced), and a log re-encoded to UTF-16,
// cp1251 or cp866 (read back, the record says which); a file that is not
// text at all is unreadable. A line longer than lineCap is
// cut there and counted, so memory stays bounded whatever the file holds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "encodings.h"
#include "record.h"

namespace logbook {

// The longest line kept. quorvel's longest lines are the renderings of what a
// board said in one window, four characters a byte: a whole minute of
// chatter at 115200 baud is under 3 MB. Twice the longest a log can
// reasonably hold, and still a small part of a 32-bit process.
inline constexpr std::size_t lineCap = 6u << 20;

class logReader {
 public:
  explicit logReader(std::string file);
  ~logReader();
  logReader(const logReader&) = delete;
  logReader& operator=(const logReader&) = delete;

  // The next bytes of the file.
  void feed(std::string_view bytes);
  // Nothing more needs reading: the file is no log, or not text.
  bool done() const;
  // The file has ended: the record.
  record finish();
  // The file could not be read on (an I/O error): the record says why.
  record fail(std::string why);

 private:
  struct state;
  void lines(std::string_view bytes);  // UTF-8, or a one-byte code page: cut into lines
  void line(std::string_view text, bool terminated);
  void notText(std::string_view why);
  std::unique_ptr<state> s_;
  std::string partial_;  // the line not yet ended by LF
  bool first_ = true;    // nothing fed yet (the byte-order mark comes first)
  bool any_ = false;     // any byte at all
  bool cut_ = false;     // the line in partial_ went past lineCap
  std::string bad_;      // why the file is not text; the rest is not looked at
  std::string head_;     // the first bytes, until they tell whether a UTF-16 mark is there
  bool headSeen_ = false;
  encoding enc_ = encoding::utf8;
  std::optional<utf16Decoder> utf16_;
  std::string decoded_;  // one piece of UTF-16 as UTF-8
};

// A whole log in one piece.
record readLog(std::string file, std::string_view bytes);

}  // namespace logbook
