// The simulated lamp board itself: the far end every end-to-end test relies
// on, so its own behaviour is pinned down here with a plain open() of its pty,
// and its firmware (what each dialect makes of bytes) as a table.
#include "board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support.h"

using namespace std::chrono_literals;
using lampsim::Board;
using lampsim::Bytes;
using lampsim::config;
using lampsim::dialect;
using lampsim::lamp;
using support::bytesOf;
using support::hex;

namespace lampsim {
// Readable failures for the firmware's records.
void PrintTo(const change& c, std::ostream* os) { *os << c.state << " after " << c.afterBytes; }
void PrintTo(const firmware& f, std::ostream* os) {
  *os << f.now << " with line " << testing::PrintToString(f.line);
}
}  // namespace lampsim

namespace {

// The port as quorvel would hold it: the pty's slave, raw.
class port {
 public:
  explicit port(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    termios t{};
    if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~port() { close(); }
  bool ok() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool write(std::string_view s) {
    return ::write(fd_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
  }
  // Reads until n bytes have come or the time is up.
  std::string read(std::size_t n, std::chrono::milliseconds within) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + within;
    while (got.size() < n) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left <= 0ms) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      ssize_t r = ::read(fd_, buf, sizeof buf);
      if (r <= 0) break;
      got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

config dialectOnly(dialect d) {
  config c;
  c.kind = d;
  return c;
}

std::vector<lamp> statesOf(const Board& b) {
  std::vector<lamp> s;
  for (const auto& c : b.changes()) s.push_back(c.state);
  return s;
}

}  // namespace

TEST(Board, NoticesEachOpenAndClose) {
  Board b(config{});
  ASSERT_FALSE(b.path().empty());
  EXPECT_FALSE(b.opened());
  EXPECT_FALSE(b.waitForOpen(50ms));

  port p(b.path());
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(b.waitForOpen(5s));
  EXPECT_TRUE(b.isOpen());
  EXPECT_FALSE(b.waitForClose(50ms));
  p.close();
  EXPECT_TRUE(b.waitForClose(5s));
  EXPECT_FALSE(b.isOpen());

  port again(b.path());
  ASSERT_TRUE(again.ok());
  for (int i = 0; i < 500 && b.opens() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(b.opens(), 2u);
  EXPECT_TRUE(b.isOpen());
}

TEST(Board, DoesNotSpinWhileNobodyHoldsThePort) {
  Board b(config{});
  port p(b.path());
  ASSERT_TRUE(b.waitForOpen(5s));
  p.close();  // the master now reports a hang-up on every poll
  ASSERT_TRUE(b.waitForClose(5s));
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  std::this_thread::sleep_for(1s);
  ::getrusage(RUSAGE_SELF, &after);
  auto secs = [](const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  };
  EXPECT_LT(secs(after) - secs(before), 0.3) << "the board's thread busy-waits";
}

TEST(Board, GreetsAfterEveryOpen) {
  config c;
  c.greeting = "LAMP v1\r\n";
  c.greetAfter = 100ms;
  Board b(c);
  for (int round = 0; round < 2; ++round) {
    port p(b.path());
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.read(9, 5s), "LAMP v1\r\n") << "round " << round;
    // Once per open: nothing more comes until the next open.
    EXPECT_EQ(p.read(1, 300ms), "");
    p.close();
    ASSERT_TRUE(b.waitForClose(5s));
  }
}

// The firmware's work reaches the line: its replies come back through the
// pty, its changes are kept with the byte totals counted across reads, and
// onChange hears each. What each dialect makes of bytes is the firmware
// table's business (below); here each dialect shows it is wired to the line.
TEST(Board, CarriesTheFirmwareOverTheLine) {
  struct row {
    const char* name;
    dialect kind;
    std::vector<std::string> chunks;  // written one after another, each received before the next
    std::string replies;              // everything the port then reads back
    std::vector<lampsim::change> changes;
  };
  // clang-format off
  const row rows[] = {
      {"words answer each command", dialect::words, {"RED\r\n", "GRE", "EN\r\n"}, "OK\r\nOK\r\n",
       {{lamp::red, 5}, {lamp::green, 12}}},
      {"letters never answer", dialect::letters, {"xR\nhelpG", "YWO"}, "",
       {{lamp::red, 2}, {lamp::green, 8}, {lamp::yellow, 9}, {lamp::white, 10}, {lamp::off, 11}}},
      {"binary acknowledges its commands", dialect::binary, {"\x01", "\x04" "1R\n\x02"}, "\x06\x06",
       {{lamp::red, 1}, {lamp::green, 6}}},
      {"chatty answers, the lamp stays", dialect::chatty, {"R\n", "?\r\n"}, "OK\r\nOK\r\n", {}},
      {"silent lights without a word", dialect::silent, {"BLUE\r\n"}, "", {{lamp::blue, 6}}},
  };
  // clang-format on
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Board b(dialectOnly(r.kind));
    std::size_t heard = 0;
    b.onChange = [&](const lampsim::change&) { ++heard; };
    port p(b.path());
    ASSERT_TRUE(p.ok());
    std::string all;
    for (const auto& chunk : r.chunks) {
      ASSERT_TRUE(p.write(chunk));
      all += chunk;
      ASSERT_TRUE(b.waitForBytes(all.size(), 5s));
    }
    EXPECT_EQ(hex(p.read(r.replies.size(), 5s)), hex(r.replies));
    EXPECT_EQ(p.read(1, 300ms), "") << "more replies than commands";
    EXPECT_EQ(b.received(), bytesOf(all));
    EXPECT_EQ(b.changes(), r.changes);
    EXPECT_EQ(b.state(), r.changes.empty() ? lamp::off : r.changes.back().state);
    b.unplug();  // onChange ran on the board's thread, which has now ended
    EXPECT_EQ(heard, r.changes.size());
  }
}

TEST(Board, DelayedAnswersDoNotHoldUpReading) {
  config c;
  c.answerDelay = 1500ms;
  Board b(c);
  port p(b.path());
  ASSERT_TRUE(p.write("RED\r\n"));
  ASSERT_TRUE(p.write("GREEN\r\n"));
  ASSERT_TRUE(b.waitForBytes(12, 5s));
  // Both commands have taken effect while their answers are still due.
  EXPECT_EQ(statesOf(b), (std::vector<lamp>{lamp::red, lamp::green}));
  EXPECT_EQ(p.read(8, 10s), "OK\r\nOK\r\n");
}

// The line set up: the port held and its speed set. An open alone is not
// enough, and an unplugged board answers at once.
TEST(Board, WaitsForTheLineToBeSetUp) {
  Board b(config{});
  EXPECT_FALSE(b.waitForLine(9600, 50ms)) << "nobody holds the port";
  port p(b.path());
  ASSERT_TRUE(b.waitForOpen(5s));
  EXPECT_FALSE(b.waitForLine(9600, 100ms)) << "the line is still at the pty's own speed";
  termios t{};
  ASSERT_EQ(::tcgetattr(p.fd(), &t), 0);
  ::cfsetspeed(&t, B9600);
  ASSERT_EQ(::tcsetattr(p.fd(), TCSANOW, &t), 0);
  EXPECT_TRUE(b.waitForLine(9600, 5s));
  EXPECT_FALSE(b.waitForLine(19200, 50ms));
  b.unplug();
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(b.waitForLine(9600, 60s));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s) << "waited on an unplugged board";
}

// A board with a speed of its own, as a real UART: at another speed what
// arrives is garbage to it (no command, no answer, a half line broken off),
// and what it says itself reaches the port as garbage; at its own speed it
// is the board it always was. The speed is the one the port's holder set
// when the bytes arrived.
TEST(Board, UnderstandsOnlyItsOwnSpeed) {
  struct step {
    std::uint32_t baud;
    std::string sent;
    std::string replies;       // what the port reads back, greeting and send() included
    std::vector<lamp> states;  // the lamp's changes so far
    std::size_t misheard;      // bytes heard at a wrong speed so far
  };
  // clang-format off
  const step steps[] = {
      {9600,   "RED\r\n",  "\xA0\xA0", {}, 5},            // the greeting "AA" said at the wrong speed
      {9600,   "GRE",        "",             {}, 8},
      {115200, "EN\r\n",   "",             {}, 8},            // the half line before it was lost
      {115200, "BLUE\r\n", "OK\r\n",     {lamp::blue}, 8},
      {57600,  "RED\r\n",  "",             {lamp::blue}, 13},
      {115200, "RED\r\n",  "OK\r\n",     {lamp::blue, lamp::red}, 13},
  };
  // clang-format on
  config c;
  c.baud = 115200;
  c.greeting = "AA";
  c.greetAfter = 0ms;
  Board b(c);
  port p(b.path());
  ASSERT_TRUE(p.ok());
  std::size_t total = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.sent);
    termios t{};
    ASSERT_EQ(::tcgetattr(p.fd(), &t), 0);
    ::cfsetspeed(&t, s.baud == 9600 ? B9600 : s.baud == 57600 ? B57600 : B115200);
    ASSERT_EQ(::tcsetattr(p.fd(), TCSANOW, &t), 0);
    ASSERT_TRUE(b.waitForLine(s.baud, 5s));
    ASSERT_TRUE(p.write(s.sent));
    total += s.sent.size();
    ASSERT_TRUE(b.waitForBytes(total, 5s));
    EXPECT_EQ(hex(p.read(s.replies.size(), 5s)), hex(s.replies));
    EXPECT_EQ(statesOf(b), s.states);
    EXPECT_EQ(b.misheard(), s.misheard);
  }
  EXPECT_EQ(p.read(1, 300ms), "") << "more replies than commands";
  b.send(bytesOf("OK"));
  EXPECT_EQ(hex(p.read(2, 5s)), "4F 4B") << "said at the board's own speed";
}

// The lamp changes its delay after the command arrived; the answer does not
// wait for it, and a board without one changes with the command's bytes.
TEST(Board, TheLampChangesLateWhenItsFirmwareIsSlow) {
  using clock = std::chrono::steady_clock;
  config c;
  c.lampDelay = 600ms;
  Board b(c);
  std::mutex mu;
  std::optional<clock::time_point> arrived, changed;
  b.onReceive = [&](const Bytes&) {
    std::lock_guard lock(mu);
    if (!arrived) arrived = clock::now();
  };
  b.onChange = [&](const lampsim::change&) {
    std::lock_guard lock(mu);
    changed = clock::now();
  };
  port p(b.path());
  ASSERT_TRUE(p.write("RED\r\n"));
  EXPECT_EQ(p.read(4, 5s), "OK\r\n");
  auto until = clock::now() + 10s;
  while (b.changes().empty() && clock::now() < until) std::this_thread::sleep_for(5ms);
  b.unplug();
  EXPECT_EQ(b.changes(), (std::vector<lampsim::change>{{lamp::red, 5}}));
  EXPECT_EQ(b.state(), lamp::red);
  std::lock_guard lock(mu);
  ASSERT_TRUE(arrived && changed);
  EXPECT_GE(*changed - *arrived, 600ms) << "the lamp changed with its command";
}

// A board that hangs stops reading after so many bytes: the rest stays in
// the line, whose buffer fills until writes no longer go.
TEST(Board, ADeafBoardStopsReading) {
  config c;
  c.deafAfter = 5;
  Board b(c);
  port p(b.path());
  ASSERT_TRUE(p.write("RED\r\nGREEN\r\n"));
  ASSERT_TRUE(b.waitForBytes(5, 5s));
  EXPECT_FALSE(b.waitForBytes(6, 300ms)) << "read past its limit";
  EXPECT_EQ(statesOf(b), (std::vector<lamp>{lamp::red}));
  ::fcntl(p.fd(), F_SETFL, ::fcntl(p.fd(), F_GETFL) | O_NONBLOCK);
  const std::string block(4096, 'x');
  std::size_t wrote = 0;
  for (int i = 0; i < 1000; ++i) {
    ssize_t n = ::write(p.fd(), block.data(), block.size());
    if (n <= 0) break;
    wrote += static_cast<std::size_t>(n);
  }
  EXPECT_LT(wrote, 1000 * block.size()) << "the line never filled";
  EXPECT_EQ(b.received().size(), 5u);
  EXPECT_TRUE(b.isOpen()) << "a deaf board still sees who holds the port";
}

// A board told to pull its adapter after so many bytes does it itself, at
// that byte: nothing after it is received, and the port sees the line go.
TEST(Board, PullsItsOwnAdapterAfterSoManyBytes) {
  config c;
  c.unplugAfter = 5;
  Board b(c);
  port p(b.path());
  ASSERT_TRUE(p.write("RED\r\nGREEN\r\n"));
  ASSERT_TRUE(b.waitForClose(5s));
  EXPECT_EQ(b.received(), bytesOf("RED\r\n"));
  EXPECT_EQ(statesOf(b), (std::vector<lamp>{lamp::red}));
  EXPECT_FALSE(b.isOpen());
  pollfd pf{p.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&pf, 1, 5000), 1);
  EXPECT_TRUE(pf.revents & POLLHUP) << "revents " << pf.revents;
  b.unplug();  // after the board's own pull: nothing more to do, and no fault
}

// A flooding board chatters on its own while the port is held: numbered
// lines at about the rate asked for.
TEST(Board, FloodsWhileThePortIsHeld) {
  config c;
  c.floodRate = 3200;
  Board b(c);
  port p(b.path());
  auto got = p.read(320, 10s);
  ASSERT_EQ(got.size(), 320u);
  EXPECT_TRUE(got.starts_with("NOISE 1 ")) << got;
  EXPECT_NE(got.find("\r\nNOISE 2 "), std::string::npos) << got;
}

TEST(Board, SendSpeaksUnasked) {
  Board b(config{});
  port p(b.path());
  ASSERT_TRUE(b.waitForOpen(5s));
  b.send({0x00, 0xFF, 'H', 'i'});
  EXPECT_EQ(hex(p.read(4, 5s)), "00 FF 48 69");
}

TEST(Board, UnplugMakesThePortFail) {
  Board b(config{});
  port p(b.path());
  ASSERT_TRUE(b.waitForOpen(5s));
  b.unplug();
  EXPECT_TRUE(b.waitForClose(1s));
  // The reader sees the line hang up (end of file or an error), and writes fail.
  pollfd pf{p.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&pf, 1, 5000), 1);
  EXPECT_TRUE(pf.revents & POLLHUP) << "revents " << pf.revents;
  char buf[16];
  EXPECT_LE(::read(p.fd(), buf, sizeof buf), 0);
  EXPECT_FALSE(p.write("RED\r\n"));
  EXPECT_TRUE(b.received().empty());
}

TEST(Board, DialectNames) {
  for (auto d : {dialect::words, dialect::letters, dialect::binary, dialect::chatty, dialect::silent}) {
    auto back = lampsim::dialectNamed(lampsim::nameOf(d));
    ASSERT_TRUE(back.has_value()) << lampsim::nameOf(d);
    EXPECT_EQ(*back, d);
  }
  EXPECT_FALSE(lampsim::dialectNamed("Words").has_value());
  EXPECT_FALSE(lampsim::dialectNamed("").has_value());
}

// The firmware alone: bytes in, lamp changes and replies out, no line and
// no clock. Each row starts from the lamp off with no half line, unless it
// says otherwise.
TEST(Firmware, EachDialectAsATable) {
  using lampsim::change;
  using lampsim::firmware;
  using lampsim::hear;
  const Bytes ok = {'O', 'K', '\r', '\n'}, ack = {0x06};
  struct row {
    const char* name;
    dialect kind;
    std::string in;
    firmware before;
    std::vector<change> changes;
    std::vector<Bytes> replies;
    firmware after;
  };
  const std::string longLine(lampsim::longestLine + 1, 'R');
  // clang-format off
  const row rows[] = {
      {"word with CR LF", dialect::words, "RED\r\n", {}, {{lamp::red, 5}}, {ok}, {lamp::red, ""}},
      {"word with bare LF", dialect::words, "ON\n", {}, {{lamp::white, 3}}, {ok}, {lamp::white, ""}},
      {"same state twice", dialect::words, "RED\r\nRED\r\n", {}, {{lamp::red, 5}}, {ok, ok}, {lamp::red, ""}},
      {"unknown and lower-case words", dialect::words, "red\r\nRED \r\nXRED\n", {}, {}, {}, {}},
      {"half a line waits", dialect::words, "GRE", {}, {}, {}, {lamp::off, "GRE"}},
      {"the rest of a half line", dialect::words, "EN\r\n", {lamp::red, "GRE"}, {{lamp::green, 4}}, {ok},
       {lamp::green, ""}},
      {"a lone CR is part of the line", dialect::words, "RED\r\r\n", {}, {}, {}, {}},
      {"an over-long line is dropped whole", dialect::words, longLine + "\nBLUE\n", {},
       {{lamp::blue, longLine.size() + 6}}, {ok}, {lamp::blue, ""}},
      {"silent lights but never answers", dialect::silent, "BLUE\r\nOFF\r\n", {lamp::red, ""},
       {{lamp::blue, 6}, {lamp::off, 11}}, {}, {}},
      {"chatty answers every line, lamp stays", dialect::chatty, "RED\r\n\n?", {}, {}, {ok, ok}, {lamp::off, "?"}},
      {"letters anywhere, no answer", dialect::letters, "xR\nhelpGYWO", {},
       {{lamp::red, 2}, {lamp::green, 8}, {lamp::yellow, 9}, {lamp::white, 10}, {lamp::off, 11}}, {}, {}},
      {"binary acknowledges its commands only", dialect::binary, std::string("\x01\x04" "1\x02\x00", 5), {},
       {{lamp::red, 1}, {lamp::green, 4}, {lamp::off, 5}}, {ack, ack, ack}, {}},
      {"binary: off while off still acknowledged", dialect::binary, std::string("\x00", 1), {}, {}, {ack}, {}},
  };
  // clang-format on
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Counted from bytes heard before: the changes name totals.
    auto h = hear(r.kind, r.before, bytesOf(r.in), 0);
    EXPECT_EQ(h.changes, r.changes);
    EXPECT_EQ(h.replies, r.replies);
    EXPECT_EQ(h.after, r.after);
    auto later = hear(r.kind, r.before, bytesOf(r.in), 100);
    for (std::size_t i = 0; i < later.changes.size() && i < r.changes.size(); ++i)
      EXPECT_EQ(later.changes[i].afterBytes, r.changes[i].afterBytes + 100);
  }
}

TEST(Firmware, ByteByByteIsTheSameAsAtOnce) {
  // However the line splits what was sent, the firmware ends the same way.
  // clang-format off
  const std::string wire = "RED\r\nGREEN\nBL" "UE\r\nOFF\r\nON\n";
  // clang-format on
  for (auto kind : {dialect::words, dialect::letters, dialect::binary, dialect::chatty, dialect::silent}) {
    SCOPED_TRACE(lampsim::nameOf(kind));
    auto whole = lampsim::hear(kind, {}, bytesOf(wire), 0);
    lampsim::firmware f;
    std::vector<lampsim::change> changes;
    std::size_t replies = 0;
    for (std::size_t i = 0; i < wire.size(); ++i) {
      auto h = lampsim::hear(kind, f, bytesOf(wire.substr(i, 1)), i);
      f = h.after;
      changes.insert(changes.end(), h.changes.begin(), h.changes.end());
      replies += h.replies.size();
    }
    EXPECT_EQ(f, whole.after);
    EXPECT_EQ(changes, whole.changes);
    EXPECT_EQ(replies, whole.replies.size());
  }
}
