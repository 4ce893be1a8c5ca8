#include "catalogue.h"

namespace quorvel {

std::vector<candidate> catalogue() { return {}; }
std::vector<candidate> offCatalogue() { return {}; }

}  // namespace quorvel
