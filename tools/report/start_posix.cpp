/*
 * Starts the report on POSIX: sets up the platform first, then passes every argument as a string,
 * the program's own name included, to report::run and returns its result.
 */
#include "platform.h"
#include "report.h"

int main(int argc, char** argv) {
  quorvel::platform::init();
  return report::run(std::vector<std::string>(argv, argv + argc));
}
