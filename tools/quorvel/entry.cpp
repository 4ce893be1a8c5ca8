/*
 * Hands the command line to the run and returns its result.
 */
#include "entry.h"

#include "quorvel.h"

int programMain(const std::vector<std::string>& args) { return quorvel::run(args); }
