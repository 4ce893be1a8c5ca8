// The serial port on POSIX systems: the same line (8N1, DTR and RTS up, no
// flow control), the same two-second settling after the open and the same
// read windows as on Windows, through termios and poll().
//
// Error codes here are errno values. A port another program holds fails as
// EBUSY, whether the holder marked the line exclusive (TIOCEXCL) or holds the
// advisory lock (flock) that every open of ours takes; a busy lock is reported
// as EBUSY too, so that Advice has one code to look for.
//
// The speed: its low 32 bits are used. Zero (B0 would hang the line up) and
// values past 2^31-1 are refused, as is a speed the driver does not take up
// within 3% (read back after setting it); the refusal is the plain-text error
// "SetCommState: <system text>" that a refused DCB gives on Windows, so
// Advice gives it the general advice. Linux takes any rate through BOTHER;
// elsewhere only the rates termios names.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "advice.h"
#include "posix_exit.h"
#include "posix_names.h"
#include "read_window.h"
#include "serial.h"
#include "timing.h"
#ifdef __linux__
#include "termios2_linux.h"
#endif

namespace serial {

namespace {

// Why a read window ended when the line hung up without an error code (a
// USB adapter pulled out: its reads give nothing from then on).
const char* const hungUp = "линия оборвана (устройство отключено)";
const char* const ownTerminal = "это терминал, в котором работает сама программа, а не порт лампы";

// One read pass takes at most this much from the line: a whole buffer of the
// tty layer (4095 bytes), so a board that floods the line is taken in a
// sixteenth of the system calls a 256-byte buffer would need.
constexpr std::size_t chunk = 4096;
// A write that finds the output queue full waits this long, once, for room.
constexpr int writeRoomMs = 500;
// How far the speed the driver settles on may be from the one asked for.
constexpr std::uint32_t speedTolerancePercent = 3;

int closeFd(int fd) {
  // Linux releases the descriptor even when close() reports EINTR: never retry.
  return ::close(fd) == 0 ? 0 : errno;
}

// Moves a descriptor to 3 or above, so that it never reads as "no handle"
// and never stands in for a standard stream. Returns -1 with errno on failure.
int liftFd(int fd) {
  if (fd >= 3) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  closeFd(fd);
  errno = err;
  return moved;
}

// The ports Open has handed out and Close not yet released, with the line
// settings each had before, for ReleaseOpenPorts. A slot's descriptor is -1
// when free; the settings are written before the descriptor is published.
struct openLine {
  std::atomic<int> fd{-1};
  termios saved{};
};
openLine openLines[16];
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

void remember(int fd, const termios& saved) {
  for (auto& l : openLines) {
    int expected = -1;
    // -2 claims the slot while its settings are filled in.
    if (!l.fd.compare_exchange_strong(expected, -2)) continue;
    l.saved = saved;
    l.fd.store(fd);
    return;
  }
}

openLine* remembered(int fd) {
  for (auto& l : openLines)
    if (l.fd.load() == fd) return &l;
  return nullptr;
}

// DTR and RTS down, as Windows drops them when a port is closed: a board
// that resets on DTR sees the program go. Done before the settings from
// before are put back, so a line that had HUPCL off keeps its other
// settings and still sees DTR fall (putting the settings back raises
// nothing: the speed was never zero). A pseudo-terminal has no modem lines
// and refuses; that is ignored. Async-signal-safe.
void dropModemLines(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);
}

// Lets the bytes still queued for the line leave at the speed they were
// written for before the line is changed back: the last command of a run
// would otherwise reach the board at the old speed, or cut by DTR falling.
// tcdrain could wait for ever on a line nobody reads (flow control held
// off), so the queue is watched for a bounded time instead: long enough for
// a whole command at 300 baud, never the length of a hang.
constexpr auto drainBound = std::chrono::milliseconds(1500);
constexpr auto drainStep = std::chrono::milliseconds(10);
void drainBriefly(int fd) {
  const auto until = timing::Clock::now() + drainBound;
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    if (timing::Clock::now() >= until) return;
    timing::sleep(drainStep);
  }
}

// The terminal a descriptor really reaches: /dev/tty opens the controlling
// terminal under a device number of its own, so the kernel is asked.
std::optional<dev_t> terminalBehind(int fd) {
  struct stat st {};
  if (!::isatty(fd) || ::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
#ifdef TIOCGDEV
  unsigned int dev = 0;
  if (::ioctl(fd, TIOCGDEV, &dev) == 0)
    return makedev((dev & 0xfff00u) >> 8, (dev & 0xffu) | ((dev >> 12) & 0xfff00u));
#endif
  return st.st_rdev;
}

// Is the device on fd the terminal this process reads or writes its
// standard streams on? Taking that over as a port would make the terminal
// raw under the user's hands and leave nothing to answer the program with.
bool isOwnTerminal(int fd) {
  auto dev = terminalBehind(fd);
  if (!dev) return false;
  for (int std : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (terminalBehind(std) == dev) return true;
  return false;
}

// Opens the device behind a port name, exclusively: nobody else may hold its
// lock or have marked it exclusive. access is O_RDWR or O_RDONLY.
std::expected<int, Error> openDevice(const std::string& name, int access, bool terminalOnly) {
  if (name.find('\0') != std::string::npos) return std::unexpected(Error::System(EINVAL));
  const std::string path = devicePath(name);
  int fd;
  do {
    fd = ::open(path.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(Error::System(errno));
  fd = liftFd(fd);
  if (fd < 0) return std::unexpected(Error::System(errno));

  auto fail = [fd](int err) {
    closeFd(fd);
    return std::unexpected(Error::System(err));
  };
  if (terminalOnly && !::isatty(fd)) return fail(ENOTTY);
#ifdef TIOCGEXCL
  // Root opens a line marked exclusive without complaint; ask instead.
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return fail(EBUSY);
#endif
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err == EWOULDBLOCK || err == EAGAIN) return fail(EBUSY);
    // A device that knows no locks (ENOLCK, EINVAL) is used without one.
  }
  return fd;
}

struct namedSpeed {
  std::uint32_t baud;
  speed_t code;
};

constexpr namedSpeed namedSpeeds[] = {
    {50, B50},         {75, B75},     {110, B110},   {134, B134},     {150, B150},
    {200, B200},       {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

std::optional<speed_t> speedCode(std::uint32_t baud) {
  for (const auto& s : namedSpeeds)
    if (s.baud == baud) return s.code;
  // Where termios takes speeds as plain numbers (the BSDs), any rate is a code.
  if constexpr (B9600 == 9600) return static_cast<speed_t>(baud);
  return std::nullopt;
}

bool closeEnough(std::uint32_t got, std::uint32_t want) {
  std::uint64_t diff = got > want ? got - want : want - got;
  return diff * 100 <= std::uint64_t{want} * speedTolerancePercent;
}

// Raw 8N1 at the speed, receiver on, modem lines ignored, no flow control,
// every other option off whatever the driver had before. Returns 0 or errno.
int setLine(int fd, std::uint32_t baud) {
  if (baud == 0 || baud > static_cast<std::uint32_t>(INT_MAX)) return EINVAL;
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return errno;
  t.c_iflag = 0;  // no XON/XOFF, no CR/LF translation, no parity marks, no stripping
  t.c_oflag = 0;  // bytes go out as written
  t.c_lflag = 0;  // no canonical lines, no echo, no signals
  // 8 data bits, no parity, one stop bit, no RTS/CTS; HUPCL drops DTR and RTS
  // at the last close, as Windows does when the port is closed.
  t.c_cflag = CS8 | CREAD | CLOCAL | HUPCL;
  // Reads only happen after poll() reported bytes: one is enough.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;

  auto code = speedCode(baud);
  [[maybe_unused]] bool other = !code;
#ifdef __linux__
  // Odd rates go on top through BOTHER; until then the line runs at 9600,
  // never at B0, which would hang it up.
  if (other) code = B9600;
#endif
  if (!code) return EINVAL;
  if (::cfsetispeed(&t, *code) != 0 || ::cfsetospeed(&t, *code) != 0) return errno;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return errno;
#ifdef __linux__
  if (other) {
    if (int err = setAnySpeed(fd, baud)) return err;
  }
  // A driver that can't do a rate settles on another one without an error.
  auto got = currentSpeed(fd);
  if (!got) return errno;
  if (!closeEnough(*got, baud)) return EINVAL;
#else
  termios now{};
  if (::tcgetattr(fd, &now) != 0) return errno;
  if (::cfgetospeed(&now) != *code) return EINVAL;
#endif
  return 0;
}

}  // namespace

std::string devicePath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  // COM1 to COM256, written the way Windows names them (no leading zero).
  if (name.size() > 3 && name.size() <= 6 && name.compare(0, 3, "COM") == 0 && name[3] != '0' &&
      std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) n = n * 10 + (name[i] - '0');
    if (n <= 256) return "/dev/ttyS" + std::to_string(n - 1);
  }
  return "/dev/" + name;
}

Written Port::Write(std::span<const std::uint8_t> bytes) {
  if (h == 0) return {0, Error::System(EBADF)};
  const int fd = static_cast<int>(h);
  static const std::uint8_t nothing = 0;
  const void* data = bytes.empty() ? &nothing : bytes.data();
  bool waited = false;
  for (;;) {
    ssize_t n = ::write(fd, data, bytes.size());
    if (n >= 0) return {static_cast<std::size_t>(n), std::nullopt};
    int err = errno;
    if (err == EINTR) continue;
    // The output queue is full: give the line up to half a second to take
    // some of it (the write time-out Windows uses), then try the call once more.
    if ((err == EAGAIN || err == EWOULDBLOCK) && !waited) {
      waited = true;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, writeRoomMs);
      continue;
    }
    return {0, Error::System(err)};
  }
}

Received Port::Receive(std::chrono::milliseconds window, std::size_t keep) {
  if (window <= std::chrono::milliseconds::zero() || h == 0) return {};
  const int fd = static_cast<int>(h);
  const auto deadline = timing::deadline(window);
  Received got;
  std::array<std::uint8_t, chunk> buf;
  for (;;) {
    const auto now = timing::Clock::now();
    if (now >= deadline) break;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timing::pollMillis(deadline, now));
    if (r < 0) {
      if (errno == EINTR) continue;
      got.err = Error::System(errno);
      break;
    }
    if (r == 0) continue;
    if (p.revents & POLLNVAL) {
      got.err = Error::System(EBADF);
      break;
    }
    // POLLHUP or POLLERR with nothing announced is read all the same: the
    // read says why the line ended (a pseudo-terminal's far side gone: EIO).
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n > 0) {
      keepSome(got, {buf.data(), static_cast<std::size_t>(n)}, keep);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (p.revents & POLLIN) continue;
      // Hung up or failed, yet nothing to read and no reason given.
      got.err = Error::Text(hungUp);
      break;
    }
    // 0: the line hung up, which comes without a code; EIO: the far side went away.
    got.err = n < 0 ? Error::System(errno) : Error::Text(hungUp);
    break;
  }
  return got;
}

std::optional<Error> Port::Close() {
  if (h == 0) return std::nullopt;
  const int fd = static_cast<int>(h);
  h = 0;
  drainBriefly(fd);
  dropModemLines(fd);
  if (auto* line = remembered(fd)) {
    ::tcsetattr(fd, TCSANOW, &line->saved);
    line->fd.store(-1);
  }
  // The exclusive mark outlives the descriptor while the line stays in use
  // elsewhere (a pseudo-terminal's far side): lift it, or the next open fails.
  ::ioctl(fd, TIOCNXCL);
  if (int err = closeFd(fd)) return Error::System(err);
  return std::nullopt;
}

std::expected<Port, Error> Open(const std::string& name, std::int64_t speed) {
  auto fd = openDevice(name, O_RDWR, false);
  if (!fd) return std::unexpected(fd.error());
  if (isOwnTerminal(*fd)) {
    closeFd(*fd);
    return std::unexpected(Error::Text(ownTerminal));
  }
  // What the line was set to before: Close puts it back.
  termios before{};
  if (::tcgetattr(*fd, &before) == 0) remember(*fd, before);
  Port port(name, "", *fd);
  ::ioctl(*fd, TIOCEXCL);  // keeps other programs out (root excepted: the lock covers that)

  if (int err = setLine(*fd, static_cast<std::uint32_t>(speed)))
    return std::unexpected(Error::Text("SetCommState: " + SystemMessage(err)));

  ::tcflush(*fd, TCIOFLUSH);
  // A pseudo-terminal has no modem lines: the failure is ignored.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(*fd, TIOCMBIS, &lines);
  // Boards that reset on DTR talk to themselves for a while: let them, and
  // throw away whatever they said.
  timing::sleep(std::chrono::seconds(2));
  ::tcflush(*fd, TCIOFLUSH);
  return port;
}

void ReleaseOpenPorts() noexcept {
  for (auto& l : openLines) {
    int fd = l.fd.load();
    if (fd < 0 || !l.fd.compare_exchange_strong(fd, -1)) continue;
    ::tcflush(fd, TCOFLUSH);
    dropModemLines(fd);
    ::tcsetattr(fd, TCSANOW, &l.saved);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
  }
}

std::expected<Port, Error> ProbeOpen(const std::string& name) {
  auto fd = openDevice(name, O_RDONLY, true);
  if (!fd) return std::unexpected(fd.error());
  if (isOwnTerminal(*fd)) {
    closeFd(*fd);
    return std::unexpected(Error::Text(ownTerminal));
  }
  return Port(name, "", *fd);
}

bool IsOwnTerminal(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  struct stat st {};
  if (::stat(devicePath(name).c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  for (int std : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (terminalBehind(std) == st.st_rdev) return true;
  return false;
}

advice Advice(const Error& err) {
  if (err.Is(EBUSY)) return advice::busy;
  if (err.Is(ENOENT) || err.Is(ENODEV) || err.Is(ENXIO)) return advice::missing;
  if (err.Is(EACCES) || err.Is(EPERM)) return advice::permission;
  return advice::general;
}

}  // namespace serial
