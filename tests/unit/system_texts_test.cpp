// The system's error texts as a technician reads them on Linux: Russian for
// the errors met at a port or a log file, inside the program's Russian lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "serial.h"
#include "sysfs.h"

namespace {

TEST(SystemTexts, ErrorsATechnicianMeetsAreInRussian) {
  struct row {
    int code;
    const char* text;
  };
  const row rows[] = {
      {ENOENT, "нет такого файла или устройства"},
      {EBUSY, "устройство занято"},
      {EACCES, "нет прав доступа"},
      {EPERM, "операция не разрешена"},
      {EIO, "ошибка ввода-вывода"},
      {ENODEV, "нет такого устройства"},
      {ENXIO, "устройство не подключено"},
      {EROFS, "файловая система только для чтения"},
      {ENOSPC, "на диске нет места"},
      {EISDIR, "это папка, а не файл"},
      {ELOOP, "слишком много символических ссылок"},
      {EFBIG, "файл слишком большой"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(serial::SystemMessage(r.code), r.text) << std::strerror(r.code);
    // An error keeps its code for Advice, whatever its text.
    EXPECT_TRUE(serial::Error::System(r.code).Is(r.code));
  }
  // A code without a text of its own keeps the C library's.
  EXPECT_EQ(serial::SystemMessage(ECHILD), std::strerror(ECHILD));
}

TEST(SystemTexts, APortListFailureSpeaksOfNoRegistry) {
  auto missing = serial::listUnder("/nonexistent-sysfs-root");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message().find("реестр"), std::string::npos) << missing.error().Message();
}

}  // namespace
