// The logs the real quorvel writes, one for every way a run can end, made by
// running the built program against the simulated board. The reader is
// tested against these, so it reads what the writer really writes.
#pragma once

#include <string>
#include <vector>

namespace corpus {

struct log {
  std::string name;  // a file name for it ("sweep-row.log")
  std::string text;  // the whole quorvel.log
};

// Runs quorvel once per ending, all at once, and gives the logs in a fixed
// order. Takes about as long as one sweep.
std::vector<log> native();

// One more sweep of the real quorvel against the words board, answered
// with the text given (a row number, own words, or "" for nothing): its log.
std::string sweepAnswering(const std::string& answer);

// Damaged copies of a log, as mail and messengers deliver them.
std::string withCrLf(const std::string& text);
std::string withBom(const std::string& text);
// A log passed through a real tool that re-encodes (iconv, sed): its output.
std::string through(std::vector<std::string> command, const std::string& text);

}  // namespace corpus
