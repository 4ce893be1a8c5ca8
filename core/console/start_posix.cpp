/*
 * POSIX entry: platform setup, then programMain with every argument, argv[0] included.
 */
#include "entry.h"
#include "platform.h"

int main(int argc, char** argv) {
  console::platform::init();
  return programMain(std::vector<std::string>(argv, argv + argc));
}
