/*
 * Sets up the platform, then runs the tool on every argument, program name included.
 */
#include "platform.h"

int main(int argc, char** argv) {
  quorvel::platform::init();
  return quorvel::run(std::vector<std::string>(argv, argv + argc));
}
