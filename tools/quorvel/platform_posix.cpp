// POSIX side of the platform seam: plain file descriptors.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform.h"

namespace quorvel::platform {

namespace {

// Retries a write cut short by a signal and carries on after a partial write; any other failure,
// or a write of nothing, ends it silently with the rest unsent.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

// With SIGPIPE ignored, writing to a closed pipe fails with an error that writeAll stops on,
// instead of ending the process.
void init() { ::signal(SIGPIPE, SIG_IGN); }

namespace {
sigset_t beforeHold;
}  // namespace

// Saves the mask in force before blocking into beforeHold, which releaseInterrupts restores, so
// each hold must be followed by its release.
void holdInterrupts() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) sigaddset(&held, sig);
  ::pthread_sigmask(SIG_BLOCK, &held, &beforeHold);
}

void releaseInterrupts() { ::pthread_sigmask(SIG_SETMASK, &beforeHold, nullptr); }

void writeOut(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void writeErr(std::string_view text) { writeAll(STDERR_FILENO, text); }

std::size_t readIn(char* buf, std::size_t cap) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, cap);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

std::expected<File, serial::Error> createFile(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(serial::Error::System(errno));
  return fd;
}

void writeFile(File f, std::string_view text) { writeAll(static_cast<int>(f), text); }

void closeFile(File f) { ::close(static_cast<int>(f)); }

}  // namespace quorvel::platform
