// POSIX side of the platform seam: plain file descriptors.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform.h"
#include "posix_exit.h"

namespace console::platform {

namespace {

// 0 when all of text went out, else the errno of the write that failed.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The signals that end a run from outside.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Set while a message line is on its way to the log and the console.
volatile sig_atomic_t lineOut = 0;
// A signal that came while a line was on its way, to act on once it is out.
volatile sig_atomic_t pendingSignal = 0;
// How long a line on its way is waited for after a signal, in seconds.
constexpr unsigned lineGrace = 1;

// Lets go of the port and dies of the signal itself, so whoever started the
// program sees how it ended (a shell shows 128 + the signal's number).
// Async-signal-safe throughout.
[[noreturn]] void endBy(int sig) {
  serial::ReleaseOpenPorts();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::kill(::getpid(), sig);
  ::_exit(128 + sig);
}

void onSignal(int sig) {
  if (sig == SIGALRM) {
    // The line on its way did not get out within its grace: end without it.
    if (pendingSignal != 0) endBy(pendingSignal);
    return;
  }
  if (lineOut != 0) {
    if (pendingSignal == 0) {
      pendingSignal = sig;
      ::alarm(lineGrace);
    }
    return;
  }
  endBy(sig);
}

// A descriptor the program was started without is opened on /dev/null, so
// the next open (the log's, the port's) can't land on it.
void fillStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      // Not the lowest free descriptor after all: put it in place.
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace

void init() {
  fillStandardStreams();
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);  // the log's write fails with EFBIG instead

  struct sigaction on {};
  on.sa_handler = onSignal;
  on.sa_flags = SA_RESTART;
  sigemptyset(&on.sa_mask);
  for (int sig : endingSignals) sigaddset(&on.sa_mask, sig);
  sigaddset(&on.sa_mask, SIGALRM);
  for (int sig : endingSignals) {
    struct sigaction was {};
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &on, nullptr);
  }
  ::sigaction(SIGALRM, &on, nullptr);
}

void holdInterrupts() { lineOut = 1; }

void releaseInterrupts() {
  lineOut = 0;
  if (pendingSignal != 0) endBy(pendingSignal);
}

void writeOut(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void writeErr(std::string_view text) { writeAll(STDERR_FILENO, text); }

std::size_t readIn(consoleInput&, char* buf, std::size_t cap) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, cap);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) {
      // A terminal that went away before the read gives no error but an end
      // of input, and from then on answers every question about itself
      // with EIO: the same closed window as the EIO below, not a Ctrl+D.
      termios t{};
      if (::tcgetattr(STDIN_FILENO, &t) != 0 && errno == EIO) endBy(SIGHUP);
      return 0;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      // Standard input left non-blocking by whoever started the program.
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return 0;
      if ((p.revents & (POLLERR | POLLNVAL)) != 0) return 0;
      continue;
    }
    // The terminal went away without a hang-up reaching the program (it is
    // not the program's controlling terminal, or the signal is ignored): the
    // run ends as that signal would have ended it.
    if (err == EIO || ::isatty(STDIN_FILENO)) endBy(SIGHUP);
    return 0;
  }
}

typeAhead discardTypedInput(consoleInput&) {
  if (!::isatty(STDIN_FILENO)) return typeAhead::untouched;
  // In canonical mode FIONREAD counts finished lines only; digits typed
  // without Enter show only with the mode off. It is off just for the count
  // and the flush, with the ending signals held meanwhile, so an interrupt
  // can't leave the terminal that way.
  sigset_t ending, was;
  sigemptyset(&ending);
  for (int sig : endingSignals) sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &was);
  termios saved{};
  const bool canonical = ::tcgetattr(STDIN_FILENO, &saved) == 0 && (saved.c_lflag & ICANON) != 0;
  if (canonical) {
    termios counting = saved;
    counting.c_lflag &= ~ICANON;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &counting);
  }
  int queued = 0;
  if (::ioctl(STDIN_FILENO, FIONREAD, &queued) != 0) queued = 0;
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  if (canonical) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  ::sigprocmask(SIG_SETMASK, &was, nullptr);
  return queued > 0 ? typeAhead::dropped : typeAhead::nothingTyped;
}

std::expected<File, serial::Error> createFile(const std::string& name) {
  // Not emptied on open: only once the file is known to be a plain file and
  // this run holds it. Non-blocking, so a FIFO can't hold the open up.
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    struct stat st {};
    if (err == ELOOP && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return std::unexpected(serial::Error::Text(refused::link));
    return std::unexpected(serial::Error::System(err));
  }
  auto fail = [fd](serial::Error e) {
    ::close(fd);
    return std::unexpected(std::move(e));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(serial::Error::System(errno));
  if (!S_ISREG(st.st_mode)) return fail(serial::Error::Text(refused::notAFile));
  // Emptying it would empty the file under its other name too.
  if (st.st_nlink > 1) return fail(serial::Error::Text(refused::hardLink));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK || errno == EAGAIN) return fail(serial::Error::Text(refused::taken));
    // A file system without locks (ENOLCK, EINVAL): written without one.
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::optional<serial::Error> emptyFile(File f) { return cutFile(f, 0); }

std::optional<serial::Error> cutFile(File f, std::uint64_t size) {
  const int fd = static_cast<int>(f);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return serial::Error::System(errno);
  if (::lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0) return serial::Error::System(errno);
  return std::nullopt;
}

std::expected<std::size_t, serial::Error> readFileAt(File f, std::uint64_t offset, char* buf,
                                                     std::size_t cap) {
  for (;;) {
    ssize_t n = ::pread(static_cast<int>(f), buf, cap, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(serial::Error::System(errno));
    return static_cast<std::size_t>(n);
  }
}

std::expected<std::optional<File>, serial::Error> createNewFile(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == EEXIST) return std::optional<File>();
  if (fd < 0) return std::unexpected(serial::Error::System(errno));
  return std::optional<File>(fd);
}

void removeFile(const std::string& name) { ::unlink(name.c_str()); }

std::optional<stamp> modifiedAt(File f) {
  struct stat st {};
  if (::fstat(static_cast<int>(f), &st) != 0) return std::nullopt;
  struct tm t {};
  if (::localtime_r(&st.st_mtime, &t) == nullptr) return std::nullopt;
  return stamp{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::optional<serial::Error> writeFile(File f, std::string_view text) {
  if (int err = writeAll(static_cast<int>(f), text)) return serial::Error::System(err);
  return std::nullopt;
}

void closeFile(File f) { ::close(static_cast<int>(f)); }

bool fileGone(File f) {
  struct stat st {};
  return ::fstat(static_cast<int>(f), &st) == 0 && st.st_nlink == 0;
}

consoleFacts aboutConsole() {
  // A terminal does not say who else uses it: a shell is always assumed.
  return {.interactive = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1};
}

workingFolder whereIsWorkingFolder() {
  // A folder deeper than PATH_MAX has no path getcwd can give (the kernel
  // says ENAMETOOLONG, the C library's own walk up the tree ERANGE).
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) {
    const bool tooLong = errno == ENAMETOOLONG || errno == ERANGE;
    return {.where = tooLong ? workingFolder::kind::unnamed : workingFolder::kind::besideProgram};
  }
  const workingFolder elsewhere{.where = workingFolder::kind::named, .path = cwd};
  // Linux names the program's file here; elsewhere it can't be told, and
  // the usual words stay.
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof exe) return {};
  std::string folder(exe, static_cast<std::size_t>(n));
  auto slash = folder.rfind('/');
  if (slash == std::string::npos) return {};
  folder.resize(slash == 0 ? 1 : slash);
  // Compared as folders, not as spellings: links and mount points may give
  // one folder two paths.
  struct stat program {
  }, working{};
  if (::stat(folder.c_str(), &program) != 0 || ::stat(".", &working) != 0) return {};
  if (program.st_dev == working.st_dev && program.st_ino == working.st_ino) return {};
  return elsewhere;
}

std::optional<moved> movedFrom(File f, const std::string& name) {
  struct stat open {
  }, named{};
  if (::fstat(static_cast<int>(f), &open) != 0) return std::nullopt;
  if (::lstat(name.c_str(), &named) == 0) {
    if (named.st_dev == open.st_dev && named.st_ino == open.st_ino) return std::nullopt;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return std::nullopt;  // the name can't be looked at: no telling
  }
  moved m;
#ifdef __linux__
  // The kernel names an open file's present place; a path too long for it,
  // or one it marks as deleted, names nothing to send.
  char now[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(f);
  ssize_t n = ::readlink(link.c_str(), now, sizeof now);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof now && now[0] == '/') {
    std::string path(now, static_cast<std::size_t>(n));
    if (!path.ends_with(" (deleted)")) m.to = std::move(path);
  }
#endif
  return m;
}

}  // namespace console::platform
