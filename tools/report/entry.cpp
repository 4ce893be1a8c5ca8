/*
 * Passes the whole argument list to report::run and returns its status unchanged.
 */
#include "entry.h"

#include "report.h"

int programMain(const std::vector<std::string>& args) { return report::run(args); }
