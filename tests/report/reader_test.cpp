// The reader on small hand-made logs: what the real logs of the corpus suite
// don't show, such as renderings that hold quotes and brackets, and lines a
// damaged file may hold.
#include "reader.h"

#include <gtest/gtest.h>

#include "format.h"
#include "logtexts.h"
#include "render.h"

namespace {

using report::ending;

const std::string head =
    "Найденные порты:\n  COM5   USB-SERIAL CH340\n\nБеру COM5. Если это не лампа, запустите с -port COM<номер>.\n"
    "Открыт COM5 на 9600 бод.\n\nСлушаю 6 секунд — плата обычно здоровается при включении.\n";

TEST(Reader, RenderingsAreReadBackByteForByteWhateverTheyHold) {
  // Bytes whose rendering holds the characters the reader splits at.
  const std::vector<report::Bytes> cases = {
      {'"', '\\', '[', ']', ' ', ' ', '[', '4', '1', ']'},
      {0x00, 0xFF, 0x0D, 0x0A},
      {'a', ' ', 0xE2, 0x86, 0x92, ' ', 'b'},  // " → " inside the bytes
  };
  for (const auto& b : cases) {
    std::string log = head + "ПЛАТА ОТВЕТИЛА: " + quorvel::quote(b) + "\n";
    auto r = report::readLog("x", log);
    ASSERT_TRUE(r.greeting) << quorvel::quote(b);
    EXPECT_EQ(*r.greeting, b);
  }
  EXPECT_FALSE(
      report::readLog("x", head + "ПЛАТА ОТВЕТИЛА: \"A\"  [42]\n").greeting);  // projection disagrees
  EXPECT_FALSE(report::readLog("x", head + "ПЛАТА ОТВЕТИЛА: \"A\"  [41 ]\n").greeting);
}

TEST(Reader, ChosenPortTakesItsDetailFromTheList) {
  auto r = report::readLog("x", head);
  EXPECT_EQ(r.end, ending::cutOff);
  EXPECT_EQ(r.reached, report::stage::sweep);
  EXPECT_TRUE(r.chosen);
  EXPECT_EQ(r.port, "COM5");
  EXPECT_EQ(r.portDetail, "USB-SERIAL CH340");
  EXPECT_EQ(r.baud, 9600);
}

TEST(Reader, OddLinesInsideASweepAreLeftAlone) {
  // A numbered line cut so that its label is shorter than the blank after
  // it (found by fuzzing), a line from nowhere, a row number of zero.
  for (const char* odd :
       {"1. [x] \"A\"  [41]\n", "  0. [x] y \"A\"  [41]\n", "hello\n", "     ← ответ: \n"}) {
    auto r = report::readLog("x", head + odd);
    EXPECT_EQ(r.end, ending::cutOff) << odd;
  }
}

TEST(Reader, ALogCutInsideItsFirstLineIsStillALog) {
  EXPECT_EQ(report::readLog("x", "Найденные по").end, ending::cutOff);
  EXPECT_EQ(report::readLog("x", "\xD0").end, ending::cutOff);
  EXPECT_EQ(report::readLog("x", "Найдены").end, ending::notALog);
}

// A run started from another folder than the program's ends with the line
// that names the folder; it ends the run as the usual closing line does.
TEST(Reader, TheClosingLineThatNamesAFolderEndsTheRun) {
  const std::string inFolder = "\nГотово. quorvel.log лежит в папке C:\\Касса 5 — пришлите его.\n";
  const std::string usual = "\nГотово. Рядом с программой лежит quorvel.log — пришлите его.\n";
  const std::string sweep = head +
                            "Молчит. Это нормально: большинство таких прошивок ничего не печатают.\n"
                            "\nПеребор закончен. На каком номере поменялся свет?\n"
                            "(если ни на каком — просто нажмите Enter)\nЗАПИСАНО (своими словами): мигнула\n";
  std::string manual = head.substr(0, head.find("\nСлушаю") + 1);
  for (auto l : quorvel::texts::replHelp) manual += std::string(l) + "\n";
  manual += "\n→ \"R\"  [52]\n";
  for (const auto& closing : {usual, inFolder}) {
    EXPECT_EQ(report::readLog("x", sweep + closing).end, ending::sweep) << closing;
    EXPECT_EQ(report::readLog("x", manual + closing).end, ending::manual) << closing;
  }
  EXPECT_EQ(report::readLog("x", sweep + "\nГотово. quorvel.log лежит в папке\n").end, ending::cutOff);
}

}  // namespace

namespace {

// The Linux build tells where to look for ports and how to start quorvel in
// words of its own; its logs are read as the Windows build's are.
TEST(Reader, TheLinuxBuildsWordsAreReadToo) {
  namespace t = quorvel::texts;
  auto join = [](auto lines) {
    std::string s;
    for (std::string_view l : lines) s.append(l).append("\n");
    return s;
  };
  for (const auto* w : {&t::windowsWords, &t::linuxWords}) {
    SCOPED_TRACE(w->nothingToTry);
    auto none = report::readLog("x", join(w->noPorts) + "\n" + std::string(w->nothingToTry) + "\n");
    EXPECT_EQ(none.end, ending::noPort);

    auto taken =
        report::readLog("x", "Найденные порты:\n  ttyUSB0 USB-SERIAL CH340\n\n" +
                                 quorvel::format(w->taking, "ttyUSB0") + "\nОткрыт ttyUSB0 на 9600 бод.\n");
    EXPECT_TRUE(taken.chosen);
    EXPECT_EQ(taken.portDetail, "USB-SERIAL CH340");
  }
}

}  // namespace
