#include "discovery.h"

namespace quorvel {

const texts::listSource& portListSource() { return texts::registryList; }

}  // namespace quorvel
