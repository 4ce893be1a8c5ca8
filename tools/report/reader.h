// Reading one quorvel log into a record. The log is fed in pieces of any size
// (a file is read a block at a time) and only what the record needs is kept,
// never the log itself. Tolerates a byte-order mark, CR LF line ends and a
// log cut off at any byte; a file that is not UTF-8 is unreadable.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "record.h"

namespace report {

class logReader {
 public:
  explicit logReader(std::string file);
  ~logReader();
  logReader(const logReader&) = delete;
  logReader& operator=(const logReader&) = delete;

  // The next bytes of the file.
  void feed(std::string_view bytes);
  // Nothing more needs reading: the file is no log, or not UTF-8.
  bool done() const;
  // The file has ended: the record.
  record finish();
  // The file could not be read on (an I/O error): the record says why.
  record fail(std::string why);

 private:
  struct state;
  void line(std::string_view text, bool terminated);
  std::unique_ptr<state> s_;
  std::string partial_;  // the line not yet ended by LF
  bool first_ = true;    // nothing fed yet (the byte-order mark comes first)
  bool any_ = false;     // any byte at all
  bool bad_ = false;     // not UTF-8: the rest is not looked at
};

// A whole log in one piece.
record readLog(std::string file, std::string_view bytes);

}  // namespace report
