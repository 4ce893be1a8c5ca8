// The POSIX serial port against a real pseudo-terminal: the test holds the
// master side (the board's end of the cable) and the port opens the slave.
// Every successful Open costs two seconds, so each test opens at most once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "posix_names.h"
#include "serial.h"
#include "texts.h"
#ifdef __linux__
#include "termios2_linux.h"
#endif

using namespace std::chrono_literals;
using serial::Bytes;
using Clock = std::chrono::steady_clock;

namespace {

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The board's end of the line: a pseudo-terminal master. The slave stays
// open here as well, so its settings can be looked at.
struct cable {
  int master = -1;
  int slave = -1;
  std::string path;

  cable() {
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
  }
  ~cable() {
    unplug();
    if (slave >= 0) ::close(slave);
  }
  void unplug() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  void send(const Bytes& b) {
    for (std::size_t off = 0; off < b.size();) {
      ssize_t n = ::write(master, b.data() + off, b.size() - off);
      if (n < 0 && errno == EINTR) continue;
      ASSERT_GT(n, 0) << std::strerror(errno);
      off += static_cast<std::size_t>(n);
    }
  }
  // What the port wrote, until n bytes came or the timeout passed.
  Bytes receive(std::size_t n, std::chrono::milliseconds timeout) {
    Bytes got;
    auto end = Clock::now() + timeout;
    while (got.size() < n && Clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      int left = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count());
      if (::poll(&p, 1, std::max(left, 1)) <= 0) continue;
      std::uint8_t buf[512];
      ssize_t k = ::read(master, buf, sizeof buf);
      if (k <= 0) break;
      got.insert(got.end(), buf, buf + k);
    }
    return got;
  }
  // Waits until the port has set the line to speed (the master side reports
  // the slave's settings): the open has set the line up and now settles.
  bool waitForSpeed(std::uint32_t speed, std::chrono::milliseconds timeout) const {
    for (auto end = Clock::now() + timeout; Clock::now() < end; std::this_thread::sleep_for(2ms))
      if (serial::currentSpeed(master) == speed) return true;
    return false;
  }
  // Bytes sent to the port that it has not read yet.
  int unread() const {
    int n = -1;
    ::ioctl(slave, FIONREAD, &n);
    return n;
  }
  termios settings() const {
    termios t{};
    EXPECT_EQ(::tcgetattr(slave, &t), 0);
    return t;
  }
};

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double threadCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

TEST(PosixNames, DevicePath) {
  struct row {
    const char* name;
    const char* path;
  };
  const row rows[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM12", "/dev/ttyS11"},
      {"COM256", "/dev/ttyS255"},
      {"COM257", "/dev/COM257"},
      {"COM0", "/dev/COM0"},
      {"COM01", "/dev/COM01"},
      {"com1", "/dev/com1"},
      {"COM", "/dev/COM"},
      {"COM1a", "/dev/COM1a"},
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/ttyACM0", "/dev/ttyACM0"},
      {"/dev/pts/3", "/dev/pts/3"},
      {"./ttyX", "./ttyX"},
  };
  for (const auto& r : rows) EXPECT_EQ(serial::devicePath(r.name), r.path) << r.name;
}

// One Open: the line settings, what the settling throws away, and that the
// port keeps everyone else out until it is closed. One test, a little over
// the usual length, because each Open pays the two-second settle.
TEST(PosixPort, OpenSettlesAnExclusiveRawLine) {
  cable c;
  ASSERT_FALSE(c.path.empty());
  // Leave the line in a state nobody would want: 7E2, flow control, cooked.
  termios bad = c.settings();
  bad.c_cflag = (bad.c_cflag & ~(CSIZE | CLOCAL)) | CS7 | PARENB | CSTOPB | CRTSCTS;
  bad.c_iflag |= ICRNL | IXON | IXOFF | ISTRIP | INLCR;
  bad.c_oflag |= OPOST | ONLCR;
  bad.c_lflag = (bad.c_lflag | ICANON | ISIG | IEXTEN) & ~ECHO;
  cfsetspeed(&bad, B1200);
  ASSERT_EQ(::tcsetattr(c.slave, TCSANOW, &bad), 0);

  c.send(bytesOf("stale\n"));
  // Sent once the line is set up: inside the two seconds the open settles.
  std::thread during([&] {
    if (c.waitForSpeed(9600, 20s)) c.send(bytesOf("during\n"));
  });
  auto t0 = Clock::now();
  auto port = serial::Open(c.path, 9600);
  double took = secondsSince(t0);
  during.join();
  ASSERT_TRUE(port) << port.error().Message();
  EXPECT_GE(took, 2.0);
  EXPECT_LT(took, 10.0);
  EXPECT_EQ(port->Name, c.path);
  EXPECT_TRUE(port->Detail.empty());
  EXPECT_GE(port->h, 3);

  termios t = c.settings();
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));

  // Nothing from before or during the settling reaches the first read, and
  // the quiet window is spent waiting, not spinning.
  double cpu0 = threadCpuSeconds();
  EXPECT_TRUE(port->Read(1000ms).empty());
  EXPECT_LT(threadCpuSeconds() - cpu0, 0.1);

  // While it is held, nobody else gets the port, and that fails at once.
  {
    auto t1 = Clock::now();
    auto again = serial::Open(c.path, 9600);
    EXPECT_LT(secondsSince(t1), 1.5);
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().Is(EBUSY)) << again.error().Message();
    EXPECT_EQ(serial::Advice(again.error()), serial::advice::busy);
    auto probe = serial::ProbeOpen(c.path);
    ASSERT_FALSE(probe);
    EXPECT_TRUE(probe.error().Is(EBUSY)) << probe.error().Message();
  }

  // Moving hands the descriptor over; closing releases the port for others.
  serial::Port moved = std::move(*port);
  EXPECT_EQ(port->h, 0);
  EXPECT_FALSE(port->Close().has_value());
  EXPECT_FALSE(moved.Close().has_value());
  EXPECT_EQ(moved.h, 0);
  auto later = serial::ProbeOpen(c.path);
  EXPECT_TRUE(later) << later.error().Message();
}

// One Open at a rate termios has no name for: reads and writes while the far
// side is there, then after it has gone (one Open, so one settle, for the
// whole story).
TEST(PosixPort, ReadsAndWritesUntilTheFarSideGoes) {
  cable c;
  ASSERT_FALSE(c.path.empty());
  auto port = serial::Open(c.path, 250000);
  ASSERT_TRUE(port) << port.error().Message();
#ifdef __linux__
  EXPECT_EQ(serial::currentSpeed(c.slave), 250000u);
#endif

  // A window of zero or less takes nothing, even with bytes waiting.
  c.send(bytesOf("x"));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(port->Read(0ms).empty());
  EXPECT_TRUE(port->Read(-5ms).empty());
  EXPECT_EQ(port->Read(200ms), bytesOf("x"));

  auto none = port->Write({});
  EXPECT_EQ(none.count, 0u);
  EXPECT_FALSE(none.err.has_value());

  // Bytes go out unchanged (no CR LF translation on the way).
  auto w = port->Write(bytesOf("RED\r\n"));
  EXPECT_EQ(w.count, 5u);
  EXPECT_FALSE(w.err.has_value());
  EXPECT_EQ(c.receive(5, 2s), bytesOf("RED\r\n"));

  // A burst of every byte value, in pieces, arrives whole and in order, and
  // the window is used up.
  Bytes burst;
  for (int round = 0; round < 8; ++round)
    for (int v = 0; v < 256; ++v) burst.push_back(static_cast<std::uint8_t>(v));
  std::thread board([&] {
    for (std::size_t off = 0; off < burst.size(); off += 100) {
      std::size_t n = std::min<std::size_t>(100, burst.size() - off);
      c.send(Bytes(burst.begin() + off, burst.begin() + off + n));
      std::this_thread::sleep_for(10ms);
    }
  });
  auto t0 = Clock::now();
  Bytes got = port->Read(800ms);
  double took = secondsSince(t0);
  board.join();
  EXPECT_EQ(got, burst);
  EXPECT_GE(took, 0.8);
  EXPECT_LT(took, 5.0);

  // The far side goes away: a long window ends early with what came before.
  // A hang-up throws away what the port has not read, so the far side goes
  // only once the window has taken "bye".
  c.send(bytesOf("bye"));
  for (auto end = Clock::now() + 20s; c.unread() != 3 && Clock::now() < end;)
    std::this_thread::sleep_for(2ms);
  ASSERT_EQ(c.unread(), 3);
  std::thread unplug([&] {
    for (auto end = Clock::now() + 20s; c.unread() != 0 && Clock::now() < end;)
      std::this_thread::sleep_for(2ms);
    c.unplug();
  });
  t0 = Clock::now();
  got = port->Read(20s);
  took = secondsSince(t0);
  unplug.join();
  EXPECT_EQ(got, bytesOf("bye"));
  EXPECT_LT(took, 10.0);

  auto after = port->Write(bytesOf("R"));
  EXPECT_TRUE(after.err.has_value());
  EXPECT_EQ(after.count, 0u);
  EXPECT_FALSE(port->Close().has_value());
}

TEST(PosixPort, FailedOpensLeaveNothingBehind) {
  for (const char* name : {"/dev/ttyNOPE", "ttyNOPE"}) {
    auto open = serial::Open(name, 9600);
    ASSERT_FALSE(open);
    EXPECT_EQ(open.error().Code(), ENOENT) << open.error().Message();
    EXPECT_EQ(serial::Advice(open.error()), serial::advice::missing);
    auto probe = serial::ProbeOpen(name);
    ASSERT_FALSE(probe);
    EXPECT_EQ(probe.error().Code(), ENOENT);
  }

  cable c;
  ASSERT_FALSE(c.path.empty());
  const std::string withNul = c.path + std::string("\0x", 2);
  auto nul = serial::Open(withNul, 9600);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().Code(), EINVAL);
  EXPECT_FALSE(serial::ProbeOpen(withNul));

  // Speeds the line can't take: zero (B0 would hang up the line), and the
  // ones whose low 32 bits are zero or past 2^31-1. They fail before the
  // settling, as plain text without a code, and give the general advice.
  for (std::int64_t speed :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 32, std::int64_t{3000000000}}) {
    SCOPED_TRACE(speed);
    auto t0 = Clock::now();
    auto open = serial::Open(c.path, speed);
    EXPECT_LT(secondsSince(t0), 1.5);
    ASSERT_FALSE(open);
    EXPECT_TRUE(open.error().Message().starts_with("SetCommState: ")) << open.error().Message();
    EXPECT_FALSE(open.error().Code().has_value());
    EXPECT_EQ(serial::Advice(open.error()), serial::advice::general);
  }
  // Something that is no terminal at all.
  auto notTty = serial::Open("/dev/null", 9600);
  ASSERT_FALSE(notTty);
  EXPECT_TRUE(notTty.error().Message().starts_with("SetCommState: ")) << notTty.error().Message();
  EXPECT_FALSE(serial::ProbeOpen("/dev/null"));

  // After all that the port is free again.
  auto probe = serial::ProbeOpen(c.path);
  EXPECT_TRUE(probe) << probe.error().Message();
}

TEST(PosixPort, ProbeOpenTouchesNothing) {
  cable c;
  ASSERT_FALSE(c.path.empty());
  termios before = c.settings();
  {
    auto probe = serial::ProbeOpen(c.path);
    ASSERT_TRUE(probe) << probe.error().Message();
    EXPECT_EQ(probe->Name, c.path);
    EXPECT_TRUE(probe->Detail.empty());
    termios during = c.settings();
    EXPECT_EQ(during.c_iflag, before.c_iflag);
    EXPECT_EQ(during.c_oflag, before.c_oflag);
    EXPECT_EQ(during.c_cflag, before.c_cflag);
    EXPECT_EQ(during.c_lflag, before.c_lflag);
    // A probe holds the port as firmly as an Open does (its lock, not the
    // exclusive mark, keeps the others out).
    auto open = serial::Open(c.path, 9600);
    ASSERT_FALSE(open);
    EXPECT_TRUE(open.error().Is(EBUSY)) << open.error().Message();
    EXPECT_FALSE(serial::ProbeOpen(c.path));
  }

  // With standard input closed the device would get descriptor 0, which
  // means "no handle": it must be moved out of the way.
  int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  auto probe = serial::ProbeOpen(c.path);
  bool zeroFree = ::fcntl(0, F_GETFD) == -1;
  ::dup2(saved, 0);
  ::close(saved);
  ASSERT_TRUE(probe) << probe.error().Message();
  EXPECT_GE(probe->h, 3);
  EXPECT_TRUE(zeroFree);
}
