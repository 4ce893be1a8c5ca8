// The lines that tell a technician where to look and what to type speak the
// system the build runs on: Linux gets no Device Manager, no quorvel.exe and
// no COM numbers to type, Windows keeps its words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue.h"
#include "discovery.h"
#include "logtexts.h"
#include "run_log.h"
#include "support.h"
#include "verdict.h"

namespace {

using lines = std::vector<std::string>;

// The port-list stage's lines with nothing found, then with one port found.
lines stageLines(const quorvel::texts::systemWords& words) {
  support::tempDir dir;
  {
    quorvel::logger log = quorvel::newLog(dir.file("quorvel.log"));
    auto none = [] { return std::vector<serial::Port>{}; };
    quorvel::portListStage(log, false, "", std::vector<serial::Port>{}, none, quorvel::texts::sysfsList,
                           words);
    std::vector<serial::Port> one;
    one.emplace_back("/dev/ttyUSB0", "ch341-uart");
    quorvel::portListStage(log, false, "", std::move(one), none, quorvel::texts::sysfsList, words);
    log.Close();
  }
  return support::lines(dir.read("quorvel.log").value_or(""));
}

TEST(SystemWords, LinuxGetsLinuxWordsAndWindowsKeepsItsOwn) {
  EXPECT_EQ(&quorvel::systemWords(), &quorvel::texts::linuxWords) << "this build runs on Linux";

  const std::string scan = "Система не показала ни одного порта — пробую открыть COM1…COM32 по очереди.";
  EXPECT_EQ(
      stageLines(quorvel::texts::linuxWords),
      (lines{scan, "Последовательных портов не найдено вообще.",
             "Проверьте, видит ли система адаптер: lsusb, и что сказало ядро при подключении: sudo dmesg | "
             "grep tty;",
             "если адаптер есть, а порта нет — не загружен драйвер CH340 (модуль ch341).",
             "Если порт там есть, запустите так:  quorvel -port /dev/ttyUSB0", "",
             "Нечего пробовать. Укажите порт руками:  quorvel -port /dev/ttyUSB0",
             "Найденные порты:", "  /dev/ttyUSB0 ch341-uart", "",
             "Беру /dev/ttyUSB0. Если это не лампа, запустите с -port и портом из списка выше."}));
  EXPECT_EQ(stageLines(quorvel::texts::windowsWords),
            (lines{scan, "Последовательных портов не найдено вообще.",
                   "Проверьте в Диспетчере устройств раздел «Порты (COM и LPT)»:",
                   "если там жёлтый значок — не установлен драйвер CH340.",
                   "Если порт там есть, запустите так:  quorvel.exe -port COM7", "",
                   "Нечего пробовать. Укажите порт руками:  quorvel.exe -port COM7",
                   "Найденные порты:", "  /dev/ttyUSB0 ch341-uart", "",
                   "Беру /dev/ttyUSB0. Если это не лампа, запустите с -port COM<номер>."}));

  // The advice after an off sweep where nothing changed.
  auto off = quorvel::offCatalogue();
  auto advice = quorvel::verdictLines(quorvel::decideVerdict("\n", off.size()), off, true, "/dev/ttyUSB0");
  ASSERT_FALSE(advice.empty());
  EXPECT_EQ(advice.back(), "Попробуйте ещё вручную: quorvel -port /dev/ttyUSB0 -repl");

  // Nothing of Windows is left in the Linux words.
  const auto& w = quorvel::texts::linuxWords;
  std::vector<std::string_view> all(w.noPorts.begin(), w.noPorts.end());
  all.insert(all.end(), {w.nothingToTry, w.taking, w.byHand});
  for (auto text : all)
    for (std::string_view windowsWord : {"Диспетчер", "quorvel.exe", "COM"})
      EXPECT_EQ(text.find(windowsWord), std::string_view::npos) << text;
}

}  // namespace
