#include "discovery.h"

namespace quorvel {

// The kernel's tty list: a technician here has no registry to look at.
const texts::listSource& portListSource() { return texts::sysfsList; }

const texts::systemWords& systemWords() { return texts::linuxWords; }

}  // namespace quorvel
