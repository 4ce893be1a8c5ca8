// Starts a fuzz target so that a run from a fixed seed takes the same course
// every time. The mutator feeds the values the code compares back into its
// inputs, addresses and file descriptor numbers among them, and how deep the
// stack goes counts as coverage, measured from where it began. So the target
// starts with address randomization off, in an environment of only the
// NAME=VALUE words given (its stack then begins at the same place whatever
// the caller's environment held), and with nothing open beyond the standard
// three descriptors (the files it opens get the same numbers whatever the
// caller left open). Paths relative to the target's folder keep the
// checkout's own path out of it too.
//
//   fixed_start [NAME=VALUE...] PROGRAM [ARGUMENT...]
#include <sys/personality.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  int at = 1;
  std::vector<char*> env;
  for (; at < argc && std::strchr(argv[at], '=') != nullptr; ++at) env.push_back(argv[at]);
  env.push_back(nullptr);
  if (at == argc) {
    std::fprintf(stderr, "usage: fixed_start [NAME=VALUE...] PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  int was = ::personality(0xffffffff);
  if (was == -1 || ::personality(static_cast<unsigned long>(was) | ADDR_NO_RANDOMIZE) == -1) {
    std::fprintf(stderr, "fixed_start: address randomization stays on: %s\n", std::strerror(errno));
    return 2;
  }
  ::close_range(3, ~0u, 0);
  ::execve(argv[at], argv + at, env.data());
  std::fprintf(stderr, "fixed_start: %s: %s\n", argv[at], std::strerror(errno));
  return 2;
}
