// The serial library's portable pieces: errors as values, the advice for a
// port that did not open (POSIX codes for this system, and the Windows
// advice, whose decision is portable), and what a read window decides.
#include "serial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "advice.h"
#include "posix_texts.h"
#include "read_window.h"

using serial::Error;

TEST(SerialAdvice, MatchesCodesThroughWraps) {
  using serial::advice;
  struct row {
    const char* what;
    Error err;
    advice kind;
  };
  const row rows[] = {
      {"busy", Error::System(EBUSY), advice::busy},
      {"busy, wrapped twice", Error::Wrap("open: ", Error::Wrap("/dev/ttyUSB0: ", Error::System(EBUSY))),
       advice::busy},
      {"no such file", Error::System(ENOENT), advice::missing},
      {"no device", Error::System(ENODEV), advice::missing},
      {"no such device or address", Error::System(ENXIO), advice::missing},
      {"missing, wrapped", Error::Wrap("open: ", Error::System(ENOENT)), advice::missing},
      {"access", Error::System(EACCES), advice::permission},
      {"not permitted", Error::System(EPERM), advice::permission},
      {"other code", Error::System(EIO), advice::general},
      {"invalid argument", Error::System(EINVAL), advice::general},
      // Text carries no code, whatever it says.
      {"speed refused", Error::Text("SetCommState: " + serial::SystemMessage(EBUSY)), advice::general},
      {"text", Error::Text("Device or resource busy"), advice::general},
  };
  for (const auto& r : rows) EXPECT_EQ(serial::Advice(r.err), r.kind) << r.what;
}

TEST(SerialError, MessagesAndCodesAlongTheChain) {
  Error sys = Error::System(ENOENT);
  EXPECT_EQ(sys.Message(), serial::SystemMessage(ENOENT));
  EXPECT_EQ(sys.Code(), ENOENT);
  EXPECT_TRUE(sys.Is(ENOENT));
  EXPECT_FALSE(sys.Is(EBUSY));

  Error wrapped = Error::Wrap("a: ", Error::Wrap("b: ", Error::System(EINVAL)));
  EXPECT_EQ(wrapped.Message(), "a: b: " + serial::SystemMessage(EINVAL));
  EXPECT_FALSE(wrapped.Code().has_value());
  EXPECT_TRUE(wrapped.Is(EINVAL));
  EXPECT_FALSE(wrapped.Is(ENOENT));
  ASSERT_NE(wrapped.Cause(), nullptr);
  EXPECT_FALSE(wrapped.Cause()->Code().has_value());
  ASSERT_NE(wrapped.Cause()->Cause(), nullptr);
  EXPECT_EQ(wrapped.Cause()->Cause()->Code(), EINVAL);

  // A copy keeps the whole chain after the original is gone.
  std::optional<Error> copy;
  {
    Error original = Error::Wrap("open: ", Error::System(EBUSY));
    copy = original;
  }
  EXPECT_TRUE(copy->Is(EBUSY));
  EXPECT_EQ(copy->Message(), "open: " + serial::SystemMessage(EBUSY));

  Error text = Error::Text("SetCommState: x");
  EXPECT_EQ(text.Message(), "SetCommState: x");
  EXPECT_FALSE(text.Code().has_value());
  EXPECT_EQ(text.Cause(), nullptr);
}

// The C library's texts end the line the program writes, so their closing
// full stop and line end go; the C library at hand ends none of its texts so,
// hence texts of our own.
TEST(SerialError, SystemTextLosesItsClosingStopAndLineEnd) {
  struct row {
    const char* text;
    const char* shown;
  };
  const row rows[] = {
      {"No such file or directory.\n", "No such file or directory"},
      {"Input/output error. \r\n", "Input/output error"},
      {"Text file busy...", "Text file busy"},
      {"e.g. a stop inside stays", "e.g. a stop inside stays"},
      {".\n", ""},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(failure::withoutClosingStop(r.text), r.shown) << r.text;
}

// The Windows advice by its codes, written out as the technician reads it:
// the texts are the program's own, byte for byte.
TEST(WindowsAdvice, ChoosesTheKindByTheFirstCodeFound) {
  using serial::advice;
  struct row {
    const char* what;
    Error err;
    advice kind;
  };
  const row rows[] = {
      {"access denied (5)", Error::System(5), advice::busy},
      {"file not found (2)", Error::System(2), advice::missing},
      {"path not found (3)", Error::System(3), advice::missing},
      {"access denied wrapped twice", Error::Wrap("CreateFileW: ", Error::Wrap("COM7: ", Error::System(5))),
       advice::busy},
      {"path not found wrapped", Error::Wrap("open: ", Error::System(3)), advice::missing},
      // A refused line setting is plain text, even when it names the code.
      {"plain text", Error::Text("SetCommState: Отказано в доступе. (5)"), advice::general},
      {"another code (invalid parameter)", Error::System(87), advice::general},
      {"another code (device not ready)", Error::System(21), advice::general},
      {"another code (sharing violation)", Error::System(32), advice::general},
      {"a wrapper without a code", Error::Wrap("COM7: ", Error::Text("gone")), advice::general},
  };
  for (const auto& r : rows) EXPECT_EQ(serial::windowsAdvice(r.err), r.kind) << r.what;
}

// A read window keeps the first bytes up to its limit and counts the rest,
// however the reads cut the flood.
TEST(ReadWindow, KeepsUpToTheLimitAndCountsTheRest) {
  struct row {
    const char* what;
    std::vector<std::size_t> reads;  // sizes of the reads, in order
    std::size_t keep;
    std::size_t kept;
    std::uint64_t beyond;
  };
  const row rows[] = {
      {"nothing came", {}, 10, 0, 0},
      {"under the limit", {3, 4}, 10, 7, 0},
      {"exactly the limit", {6, 4}, 10, 10, 0},
      {"one read across the limit", {4, 9}, 10, 10, 3},
      {"reads after the limit only counted", {10, 5, 4096, 1}, 10, 10, 4102},
      {"one read larger than the limit", {25}, 10, 10, 15},
      {"keep nothing", {5, 5}, 0, 0, 10},
      {"keep all", {4096, 4096}, serial::keepAll, 8192, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    serial::Received got;
    std::uint8_t next = 0;
    std::vector<std::uint8_t> sent;
    for (std::size_t n : r.reads) {
      std::vector<std::uint8_t> chunk(n);
      for (auto& b : chunk) b = next++;
      sent.insert(sent.end(), chunk.begin(), chunk.end());
      serial::keepSome(got, chunk, r.keep);
    }
    EXPECT_EQ(got.bytes.size(), r.kept);
    EXPECT_EQ(got.beyond, r.beyond);
    // The kept bytes are the first ones, in order.
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), sent.begin()));
  }
}

// The last reads of a Windows window wait only what is left of it; every
// other read waits the line's whole time-out.
TEST(ReadWindow, NoReadOutlivesTheDeadline) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  struct row {
    std::chrono::nanoseconds left;
    std::uint32_t total;
  };
  const row rows[] = {
      {milliseconds(1200), 150}, {milliseconds(151), 150},    {milliseconds(150), 150},
      {milliseconds(149), 149},  {microseconds(149001), 150}, {microseconds(20500), 21},
      {microseconds(1), 1},      {milliseconds(0), 1},        {milliseconds(-3), 1},
  };
  for (const auto& r : rows)
    EXPECT_EQ(serial::readTotalFor(r.left, 150), r.total) << r.left.count() << " ns left";
}

// Only the codes that mean the device went away end a window when
// ClearCommError fails; a driver that fails the call for another reason
// while the port works leaves the windows whole.
TEST(ReadWindow, DeviceGoneOnlyForCodesThatSaySo) {
  struct row {
    long code;
    bool gone;
  };
  const row rows[] = {
      {2, true},      // ERROR_FILE_NOT_FOUND
      {5, true},      // ERROR_ACCESS_DENIED
      {6, true},      // ERROR_INVALID_HANDLE
      {22, true},     // ERROR_BAD_COMMAND
      {31, true},     // ERROR_GEN_FAILURE
      {995, true},    // ERROR_OPERATION_ABORTED
      {1167, true},   // ERROR_DEVICE_NOT_CONNECTED
      {1617, true},   // ERROR_DEVICE_REMOVED
      {0, false},     // no error set at all
      {1, false},     // ERROR_INVALID_FUNCTION: a driver that does not know the call
      {87, false},    // ERROR_INVALID_PARAMETER
      {50, false},    // ERROR_NOT_SUPPORTED
      {120, false},   // ERROR_CALL_NOT_IMPLEMENTED
      {1784, false},  // ERROR_INVALID_USER_BUFFER
      {997, false},   // ERROR_IO_PENDING
      {1460, false},  // ERROR_TIMEOUT
  };
  for (const auto& r : rows) EXPECT_EQ(serial::deviceGone(r.code), r.gone) << r.code;
}
