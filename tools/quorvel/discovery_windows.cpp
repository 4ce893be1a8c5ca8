/*
 * Windows choices: the registry port list and the Windows words.
 */
#include "discovery.h"

namespace quorvel {

const texts::listSource& portListSource() { return texts::registryList; }

const texts::systemWords& systemWords() { return texts::windowsWords; }

}  // namespace quorvel
