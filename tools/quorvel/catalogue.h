// The numbered lists of candidate commands. Row numbers count from 1 and are
// what the technician types back, so the order and bytes of every row are
// fixed for good.
#pragma once

#include <string>
#include <vector>

#include "serial.h"

namespace quorvel {

struct candidate {
  std::string dialect;  // family of command forms, shown in square brackets
  std::string label;    // what the technician reads
  serial::Bytes send;   // exactly the bytes written, line end included
};

// The 38 candidates of the default sweep.
std::vector<candidate> catalogue();

// The 55 candidates of the search for the switch-off command.
std::vector<candidate> offCatalogue();

}  // namespace quorvel
