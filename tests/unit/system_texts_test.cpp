// The system's error texts as a technician reads them on Linux: Russian for
// the errors met at a port or a log file, inside the program's Russian lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "serial.h"
#include "sysfs.h"

namespace {

TEST(SystemTexts, ErrorsATechnicianMeetsAreInRussian) {
  const int met[] = {ENOENT, EBUSY,  EACCES, EPERM, EIO,   ENODEV, ENXIO,
                     EROFS,  ENOSPC, EISDIR, ELOOP, EFBIG, EAGAIN, ENOTTY};
  std::set<std::string> seen;
  for (int code : met) {
    const std::string text = serial::SystemMessage(code);
    SCOPED_TRACE(std::strerror(code));
    // Cyrillic letters (D0 and D1 lead bytes), and not the C library's words.
    EXPECT_NE(text.find_first_of("\xD0\xD1"), std::string::npos) << text;
    EXPECT_NE(text, std::strerror(code));
    EXPECT_TRUE(seen.insert(text).second) << "two errors read the same: " << text;
    // An error keeps its code for Advice, whatever its text.
    EXPECT_TRUE(serial::Error::System(code).Is(code));
  }
  // The two a technician meets most, word for word.
  EXPECT_EQ(serial::SystemMessage(EBUSY), "устройство занято");
  EXPECT_EQ(serial::SystemMessage(EIO), "ошибка ввода-вывода");
  // A code without a text of its own keeps the C library's.
  EXPECT_EQ(serial::SystemMessage(ECHILD), std::strerror(ECHILD));
}

TEST(SystemTexts, APortListFailureSpeaksOfNoRegistry) {
  auto missing = serial::listUnder("/nonexistent-sysfs-root");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message().find("реестр"), std::string::npos) << missing.error().Message();
}

}  // namespace
