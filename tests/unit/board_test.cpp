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

#include "board_uart.h"
#include "support.h"

using namespace std::chrono_literals;
using lampsim::Board;
using lampsim::Bytes;
using lampsim::config;
using lampsim::dialect;
using lampsim::lamp;
using support::bytesOf;
using support::hex;
using support::rawPort;

namespace lampsim {
// Readable failures for the firmware's records.
void PrintTo(const change& c, std::ostream* os) { *os << c.state << " after " << c.afterBytes; }
void PrintTo(const firmware& f, std::ostream* os) {
  *os << f.now << " with line " << testing::PrintToString(f.line);
}
}  // namespace lampsim

namespace {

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

  rawPort p(b.path());
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(b.waitForOpen(5s));
  EXPECT_TRUE(b.isOpen());
  EXPECT_FALSE(b.waitForClose(50ms));
  p.close();
  EXPECT_TRUE(b.waitForClose(5s));
  EXPECT_FALSE(b.isOpen());

  rawPort again(b.path());
  ASSERT_TRUE(again.ok());
  for (int i = 0; i < 500 && b.opens() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(b.opens(), 2u);
  EXPECT_TRUE(b.isOpen());
}

TEST(Board, DoesNotSpinWhileNobodyHoldsThePort) {
  Board b(config{});
  rawPort p(b.path());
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
    rawPort p(b.path());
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
    bool strict = false;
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
      {"a strict board takes CR LF only", dialect::words, {"RED\n", "RED\r\n"}, "OK\r\n", {{lamp::red, 9}},
       true},
  };
  // clang-format on
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Board b({.kind = r.kind, .strict = r.strict});
    std::size_t heard = 0;
    b.onChange = [&](const lampsim::change&) { ++heard; };
    rawPort p(b.path());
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
  rawPort p(b.path());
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
  rawPort p(b.path());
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
// arrives reaches its firmware as its UART samples it (garbage that lights
// nothing, answers nothing, and spoils the line it lands in), and what it
// says itself reaches the port as the port samples it; at its own speed it
// is the board it always was. The speed is the one the port's holder set
// when the bytes arrived. What the garbage is, is the UART table's business
// (below); here it only has to be what the board lives with.
TEST(Board, UnderstandsOnlyItsOwnSpeed) {
  struct step {
    std::uint32_t baud;
    std::string sent;
    std::string replies;       // what the port reads back
    std::vector<lamp> states;  // the lamp's changes so far
    std::size_t misheard;      // bytes heard at a wrong speed so far
    std::string heard;         // what the firmware got of them
  };
  const std::string garbage57600 = "\x18\x66\x06\x06\x60\xE6\x80\x98\x80";
  // clang-format off
  const step steps[] = {
      {9600,   "RED\r\n",  "",         {}, 5, std::string(17, '\0')},  // each low stretch a break
      {9600,   "GRE",      "",         {}, 8, std::string(11, '\0')},
      {115200, "EN\r\n",   "",         {}, 8, "EN\r\n"},  // ends the line the garbage began
      {115200, "BLUE\r\n", "OK\r\n",   {lamp::blue}, 8, "BLUE\r\n"},
      {57600,  "RED\r\n",  "",         {lamp::blue}, 13, garbage57600},  // no LF in it
      {115200, "RED\r\n",  "",         {lamp::blue}, 13, "RED\r\n"},  // the garbage before it spoils it
      {115200, "RED\r\n",  "OK\r\n",   {lamp::blue, lamp::red}, 13, "RED\r\n"},
  };
  // clang-format on
  config c;
  c.baud = 115200;
  c.greeting = "AA";
  c.greetAfter = 0ms;
  Board b(c);
  rawPort p(b.path());
  ASSERT_TRUE(p.ok());
  // The greeting comes at once, while the line is still at the pty's own
  // 38400 baud: one byte of the two.
  EXPECT_EQ(hex(p.read(1, 5s)), "E2");
  std::size_t total = 0;
  std::string heard;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.baud) + " " + s.sent);
    ASSERT_TRUE(p.setSpeed(s.baud));
    ASSERT_TRUE(b.waitForLine(s.baud, 5s));
    ASSERT_TRUE(p.write(s.sent));
    total += s.sent.size();
    ASSERT_TRUE(b.waitForBytes(total, 5s));
    EXPECT_EQ(hex(p.read(s.replies.size(), 5s)), hex(s.replies));
    EXPECT_EQ(statesOf(b), s.states);
    EXPECT_EQ(b.misheard(), s.misheard);
    heard += s.heard;
    EXPECT_EQ(hex(b.firmwareInput()), hex(heard));
  }
  EXPECT_EQ(p.read(1, 300ms), "") << "more replies than commands";
  b.send(bytesOf("OK"));
  EXPECT_EQ(hex(p.read(2, 5s)), "4F 4B") << "said at the board's own speed";
  ASSERT_TRUE(p.setSpeed(9600));
  ASSERT_TRUE(b.waitForLine(9600, 5s));
  b.send(bytesOf("OK"));
  EXPECT_EQ(hex(p.read(1, 5s)), "FE") << "said at 115200, read at 9600";
}

// What a UART reads of bytes sent at another speed, as a table: the bytes
// sent back to back, the line idle around them. Each row was worked out by
// hand from the bit times (a row's comment says why it comes out so).
TEST(Uart, ReadsBytesSentAtAnotherSpeed) {
  struct row {
    const char* name;
    std::string sent;
    std::uint32_t sentAt, readAt;
    std::string read;
    std::size_t framingErrors;
  };
  // clang-format off
  const row rows[] = {
      // A 38400 board's "ok\n" read at 57600, as expected: a sent bit lasts
      // 1.5 read bits, so a read byte spans 6 1/3 sent bits and three bytes
      // become five. They start at the 'o''s start bit, at its top data bit,
      // inside the 'k', where the third's stop bit was found low (a framing
      // error, as is the fourth's) and inside the LF, running into the idle
      // line.
      {"38400 read at 57600", "ok\n", 38400, 57600, "\x3F\x3B\x27\x09\xFE", 2},
      {"the same speed", "RED\r\n", 9600, 9600, "RED\r\n", 0},
      // Half a bit of drift over a byte's 9.5 bits is what a UART stands:
      // 2 % off still reads right...
      {"2 % too fast", "RED\r\n", 9600, 9800, "RED\r\n", 0},
      // ...6 % off still reads the data, but samples the stop bit in the
      // last data bit, a 0 in every ASCII byte.
      {"6 % too fast", "RED\r\n", 9600, 10200, "RED\r\n", 5},
      // A sent bit lasts 12 read bits: every low stretch is a break (all
      // zeros, the stop bit low), one for each.
      {"a slow sender", "RED\r\n", 9600, 115200, std::string(17, '\0'), 17},
      // A read bit lasts 12 sent bits: one byte read across all five.
      {"a fast sender", "RED\r\n", 115200, 9600, "\xFC", 0},
      // 'U' is 0 1 0 1 0 1 0 1 0 1 on the wire: no low lasts half a read
      // bit, so every start is a glitch and nothing is read at all.
      {"only glitches", "U", 57600, 9600, "", 0},
      {"double the speed", "RED\r\n", 57600, 115200, "\x18\x66\x06\x06\x60\xE6\x80\x98\x80", 5},
      {"nothing sent", "", 9600, 115200, "", 0},
      {"a line at speed 0 carries nothing", "RED\r\n", 9600, 0, "", 0},
      {"nor does a sender at 0", "RED\r\n", 0, 9600, "", 0},
  };
  // clang-format on
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto got = lampsim::resample(bytesOf(r.sent), r.sentAt, r.readAt);
    EXPECT_EQ(hex(got.bytes), hex(r.read));
    EXPECT_EQ(got.framingErrors, r.framingErrors);
  }
}

// Every byte value, and all of them back to back, come through a 2 %
// mismatch whole, as between two real UARTs whose clocks differ a little.
TEST(Uart, StandsASmallMismatch) {
  Bytes all;
  for (int v = 0; v < 256; ++v) {
    const Bytes one = {static_cast<std::uint8_t>(v)};
    EXPECT_EQ(lampsim::resample(one, 9600, 9792).bytes, one) << v;
    EXPECT_EQ(lampsim::resample(one, 9792, 9600).bytes, one) << v;
    all.push_back(static_cast<std::uint8_t>(v));
  }
  EXPECT_EQ(lampsim::resample(all, 9600, 9792).bytes, all);
}

// The line that repeats what the port sends: the port reads its own bytes
// back, ahead of the board's answer to them, whatever the board makes of
// them.
TEST(Board, EchoesWhatThePortSends) {
  struct row {
    const char* name;
    config cfg;
    std::uint32_t portBaud;
    std::string sent;
    std::string reads;  // everything the port reads back
    std::vector<lamp> states;
  };
  // clang-format off
  const row rows[] = {
      {"the echo, then the answer", {.kind = dialect::words, .echo = true}, 38400, "RED\r\n",
       "RED\r\nOK\r\n", {lamp::red}},
      {"a board that never answers still echoes", {.kind = dialect::silent, .echo = true}, 38400,
       "BLUE\r\n", "BLUE\r\n", {lamp::blue}},
      // The echo is the line's, at the port's own speed: whole, while the
      // board hears garbage.
      {"at a speed the board does not understand", {.kind = dialect::words, .baud = 115200, .echo = true},
       9600, "RED\r\n", "RED\r\n", {}},
      {"no echo: the answer alone", {.kind = dialect::words}, 38400, "RED\r\n", "OK\r\n", {lamp::red}},
  };
  // clang-format on
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Board b(r.cfg);
    rawPort p(b.path());
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.setSpeed(r.portBaud));
    ASSERT_TRUE(b.waitForOpen(5s));
    ASSERT_TRUE(p.write(r.sent));
    ASSERT_TRUE(b.waitForBytes(r.sent.size(), 5s));
    EXPECT_EQ(hex(p.read(r.reads.size(), 5s)), hex(r.reads));
    EXPECT_EQ(p.read(1, 300ms), "") << "more than the echo and the answer";
    EXPECT_EQ(statesOf(b), r.states);
  }
}

// A board that resets when the port is opened, as an Arduino does when DTR
// rises: what comes while it boots is lost, its greeting says it is up, and
// from then on it is the board it always was; the next open puts its lamp
// out. The boot is long enough that the board surely reads the first
// command before it is over.
TEST(Board, ResetsWhenThePortIsOpened) {
  config c;
  c.resetOnOpen = true;
  c.bootTime = 2s;
  c.greeting = "READY\r\n";
  Board b(c);
  std::vector<lamp> seen;
  b.onChange = [&](const lampsim::change& ch) { seen.push_back(ch.state); };
  {
    rawPort p(b.path());
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.write("RED\r\n"));
    ASSERT_TRUE(b.waitForBytes(5, 5s));
    EXPECT_EQ(p.read(7, 10s), "READY\r\n");
    EXPECT_TRUE(b.changes().empty()) << "the firmware heard a command while it booted";
    EXPECT_TRUE(b.firmwareInput().empty());
    ASSERT_TRUE(p.write("RED\r\n"));
    EXPECT_EQ(p.read(4, 5s), "OK\r\n");
    EXPECT_EQ(b.changes(), (std::vector<lampsim::change>{{lamp::red, 10}}));
  }
  ASSERT_TRUE(b.waitForClose(5s));
  EXPECT_EQ(b.state(), lamp::red) << "the close resets nothing";
  rawPort again(b.path());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.read(7, 10s), "READY\r\n");
  EXPECT_EQ(b.changes(), (std::vector<lampsim::change>{{lamp::red, 10}, {lamp::off, 10}}));
  EXPECT_EQ(b.state(), lamp::off);
  b.unplug();  // onChange ran on the board's thread, which has now ended
  EXPECT_EQ(seen, (std::vector<lamp>{lamp::red, lamp::off}));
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
  rawPort p(b.path());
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
  rawPort p(b.path());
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
  rawPort p(b.path());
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
  rawPort p(b.path());
  auto got = p.read(320, 10s);
  ASSERT_EQ(got.size(), 320u);
  EXPECT_TRUE(got.starts_with("NOISE 1 ")) << got;
  EXPECT_NE(got.find("\r\nNOISE 2 "), std::string::npos) << got;
}

TEST(Board, SendSpeaksUnasked) {
  Board b(config{});
  rawPort p(b.path());
  ASSERT_TRUE(b.waitForOpen(5s));
  b.send({0x00, 0xFF, 'H', 'i'});
  EXPECT_EQ(hex(p.read(4, 5s)), "00 FF 48 69");
}

TEST(Board, UnplugMakesThePortFail) {
  Board b(config{});
  rawPort p(b.path());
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
    bool strict = false;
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
      // A strict board takes one form: of two rows that differ only in
      // their line end, one lights it.
      {"strict words: CR LF only", dialect::words, "RED\nGREEN\r\n", {}, {{lamp::green, 11}}, {ok},
       {lamp::green, ""}, true},
      {"strict silent: CR LF only", dialect::silent, "OFF\nBLUE\r\n", {}, {{lamp::blue, 10}}, {},
       {lamp::blue, ""}, true},
      {"strict letters: the letter right before LF", dialect::letters, "RR\nG\r\nxB\nO", {},
       {{lamp::red, 3}, {lamp::blue, 9}}, {}, {lamp::blue, "O"}, true},
      {"strict letters: the last byte waits", dialect::letters, "\n", {lamp::red, "O"},
       {{lamp::off, 1}}, {}, {}, true},
      {"strict binary: as ever", dialect::binary, std::string("\x01\r\n\x03", 4), {},
       {{lamp::red, 1}, {lamp::blue, 4}}, {ack, ack}, {lamp::blue, ""}, true},
      {"strict chatty: as ever", dialect::chatty, "RED\n\r\n", {}, {}, {ok, ok}, {}, true},
  };
  // clang-format on
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Counted from bytes heard before: the changes name totals.
    auto h = hear(r.kind, r.before, bytesOf(r.in), 0, r.strict);
    EXPECT_EQ(h.changes, r.changes);
    EXPECT_EQ(h.replies, r.replies);
    EXPECT_EQ(h.after, r.after);
    auto later = hear(r.kind, r.before, bytesOf(r.in), 100, r.strict);
    for (std::size_t i = 0; i < later.changes.size() && i < r.changes.size(); ++i)
      EXPECT_EQ(later.changes[i].afterBytes, r.changes[i].afterBytes + 100);
  }
}

TEST(Firmware, ByteByByteIsTheSameAsAtOnce) {
  // However the line splits what was sent, the firmware ends the same way.
  // clang-format off
  const std::string wire = "RED\r\nGREEN\nBL" "UE\r\nOFF\r\nON\nR\nG";
  // clang-format on
  for (auto kind : {dialect::words, dialect::letters, dialect::binary, dialect::chatty, dialect::silent})
    for (bool strict : {false, true}) {
      SCOPED_TRACE(std::string(lampsim::nameOf(kind)) + (strict ? ", strict" : ""));
      auto whole = lampsim::hear(kind, {}, bytesOf(wire), 0, strict);
      lampsim::firmware f;
      std::vector<lampsim::change> changes;
      std::size_t replies = 0;
      for (std::size_t i = 0; i < wire.size(); ++i) {
        auto h = lampsim::hear(kind, f, bytesOf(wire.substr(i, 1)), i, strict);
        f = h.after;
        changes.insert(changes.end(), h.changes.begin(), h.changes.end());
        replies += h.replies.size();
      }
      EXPECT_EQ(f, whole.after);
      EXPECT_EQ(changes, whole.changes);
      EXPECT_EQ(replies, whole.replies.size());
    }
}
