// The console summary: how many logs ended which way, and the verdicts
// grouped by the bytes that change the light, most frequent first. It keeps
// counts and file names, nothing else of a log.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "record.h"

namespace report {

class summary {
 public:
  void add(const record& r);
  std::string text() const;

 private:
  struct group {
    bool off = false;
    Bytes bytes;
    std::string dialect, label;
    std::size_t number = 0;
    std::vector<std::string> files;
  };
  std::size_t files_ = 0;
  std::array<std::size_t, endingCount> counts_{};
  std::array<std::vector<std::string>, endingCount> listed_;  // files under endings that show them
  std::map<std::pair<bool, Bytes>, std::size_t> index_;
  std::vector<group> groups_;
  std::vector<std::pair<std::string, std::string>> ownWords_;  // file, words
  std::vector<std::string> nothing_;
  std::vector<std::pair<std::string, std::string>> noVerdict_;  // file, why (whole sweeps only)
};

}  // namespace report
