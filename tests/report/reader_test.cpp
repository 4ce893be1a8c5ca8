// The reader on small hand-made logs: what the real logs of the corpus suite
// don't show, such as renderings that hold quotes and brackets, and lines a
// damaged file may hold.
#include <gtest/gtest.h>

#include "format.h"
#include "logtexts.h"
#include "record_names.h"
#include "summary.h"
#include "tables.h"
#include "text.h"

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
    std::string log = head + "ПЛАТА ОТВЕТИЛА: " + text::quote(b) + "\n";
    auto r = report::readLog("x", log);
    ASSERT_TRUE(r.greeting) << text::quote(b);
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
                                 console::format(w->taking, "ttyUSB0") + "\nОткрыт ttyUSB0 на 9600 бод.\n");
    EXPECT_TRUE(taken.chosen);
    EXPECT_EQ(taken.portDetail, "USB-SERIAL CH340");
  }
}

}  // namespace

namespace {

// A whole sweep can end without a verdict: nobody answered the question,
// the number given names a row that never went out, or no row went out and
// nothing was asked. The run is whole, not cut off, and the summary lists
// it with the reason instead of leaving it out.
TEST(Reader, AWholeSweepWithoutAVerdictSaysWhy) {
  namespace t = quorvel::texts;
  const std::string asked = head + std::string(t::silent) + "\n  1. [слово] RED  \"RED\"  [52 45 44]\n" +
                            "\n" + std::string(t::question) + "\n" + std::string(t::questionHint) + "\n";
  const std::string unplugged =
      head + console::format(t::portStopped, "линия оборвана") + "\n" +
      "  1. [слово] RED  \"RED\"  [52 45 44]\n" + console::format(t::rowNotSent, "ошибка ввода-вывода") +
      "\n\n" + console::format(t::nothingSent1, "COM5") + "\n" + std::string(t::nothingSent2) + "\n";
  const std::string closing = "\n" + std::string(t::done) + "\n";
  struct {
    std::string log;
    report::unrecorded why;
    std::size_t row;
    const char* said;
  } cases[] = {
      {asked + std::string(t::noAnswer) + "\n", report::unrecorded::noAnswer, 0, "никто не ответил"},
      {asked + console::format(t::rowWasNotSent, 7) + "\n", report::unrecorded::rowNotSent, 7, "номер 7"},
      {unplugged, report::unrecorded::nothingSent, 0, "ни одна команда не ушла"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    auto r = report::readLog("x.log", c.log + closing);
    EXPECT_EQ(r.end, ending::sweep);
    EXPECT_FALSE(r.verdict);
    EXPECT_EQ(r.noVerdict, c.why);
    EXPECT_EQ(r.noVerdictRow, c.row);
    report::summary s;
    s.add(r, {});
    EXPECT_NE(s.text().find("Без вердикта: 1\n      x.log"), std::string::npos) << s.text();
    EXPECT_NE(s.text().find(c.said), std::string::npos) << s.text();
    EXPECT_EQ(report::readLog("x.log", c.log).end, ending::cutOff);  // without its last line
  }
  auto stopped = report::readLog("x.log", unplugged + closing);
  EXPECT_EQ(stopped.portStopped, "линия оборвана");
  EXPECT_EQ(stopped.notSent, 1u);
}

}  // namespace

namespace {

namespace t = quorvel::texts;

const std::string rows = std::string(t::silent) + "\n  1. [слово] RED  \"RED\"  [52 45 44]\n" +
                         "     ← ответ: \"OK\"  [4F 4B]\n  2. [слово] GREEN  \"GREEN\"  [47 52 45 45 4E]\n";
const std::string asked = "\n" + std::string(t::question) + "\n" + std::string(t::questionHint) + "\n";

// The lines the program writes where a window was flooded, the log's write
// failed, rows did not go out, or the log moved: each read by the texts the
// program writes them with, none taken for a cut-off log.
TEST(Reader, TheProgramsNewerLinesAreReadByItsOwnTexts) {
  std::string more = console::format(t::moreBytes, 123456);
  // A flooded window: the kept bytes, and the count of those beyond them.
  auto flooded =
      report::readLog("x", head + "ПЛАТА ОТВЕТИЛА: \"AB\"  [41 42]" + more + "\n" + std::string(t::silent) +
                               "\n  1. [слово] RED  \"RED\"  [52 45 44]\n     ← ответ: \"OK\"  [4F 4B]" +
                               more + "\n" + asked + "1\n");
  ASSERT_TRUE(flooded.greeting);
  EXPECT_EQ(*flooded.greeting, (report::Bytes{'A', 'B'}));
  EXPECT_EQ(flooded.greetingMore, 123456);
  ASSERT_EQ(flooded.answers.size(), 1u);
  EXPECT_EQ(flooded.answers[0].more, 123456);
  // The same after -send's answer and manual mode's.
  std::string sendHead = head.substr(0, head.find("\nСлушаю") + 1);
  auto sent = report::readLog("x", sendHead + "Отправляю \"R\"  [52]\nОтвет: \"OK\"  [4F 4B]" + more + "\n");
  EXPECT_EQ(sent.end, ending::send);
  ASSERT_EQ(sent.answers.size(), 1u);
  EXPECT_EQ(sent.answers[0].more, 123456);

  // The port died inside -send's answer window: said instead of the answer.
  auto died = report::readLog("x", sendHead + "Отправляю \"R\"  [52]\n" +
                                       console::format(t::portStopped, "устройство отключено") + "\n");
  EXPECT_EQ(died.end, ending::send);
  EXPECT_EQ(died.portStopped, "устройство отключено");

  // The log's write failed: whole up to there, and it says so.
  auto cut = report::readLog("x", head + rows + console::format(t::logCut, "диск заполнен") + "\n");
  EXPECT_EQ(cut.end, ending::incomplete);
  EXPECT_EQ(cut.reached, report::stage::sweep);
  EXPECT_EQ(cut.incomplete, "диск заполнен");
  EXPECT_EQ(cut.sent, 2u);

  // Some rows did not go out: the program itself does not count the empty
  // answer; neither does the reader.
  std::string notSentRow = console::format(t::rowNotSent, "устройство отключено") + "\n";
  auto uncounted =
      report::readLog("x", head + rows + notSentRow + asked + "\n" + console::format(t::notCounted, 1, 2, 2) +
                               "\n" + std::string(t::nothingSent2) + "\n\n" + std::string(t::done) + "\n");
  EXPECT_EQ(uncounted.end, ending::sweep);
  EXPECT_FALSE(uncounted.verdict);
  EXPECT_EQ(uncounted.noVerdict, report::unrecorded::notCounted);
  EXPECT_EQ(uncounted.noVerdictRow, 2u);
  // And an older log that said "nothing changed" all the same.
  auto older = report::readLog("x", head + rows + notSentRow + asked + std::string(t::nothingChanged) +
                                        "\n\n" + std::string(t::done) + "\n");
  EXPECT_FALSE(older.verdict);
  EXPECT_EQ(older.noVerdict, report::unrecorded::notCounted);

  // "Nothing changed" followed by the advice the program now fits to the
  // run: other speeds, or manual mode when the board answered.
  const std::string advices[] = {
      console::format(t::speedNothing1, "COM5", 9600) + "\n" +
          console::format(t::speedNothing2, "-baud 115200, -baud 57600, -baud 38400") + "\n",
      std::string(t::boardAnswered) + "\n" + console::format(t::windowsWords.byHand, "COM5 -baud 19200") +
          "\n",
  };
  for (const auto& advice : advices) {
    auto r = report::readLog("x", head + rows + asked + std::string(t::nothingChanged) + "\n" + advice +
                                      "\n" + std::string(t::done) + "\n");
    EXPECT_EQ(r.end, ending::sweep) << advice;
    ASSERT_TRUE(r.verdict) << advice;
    EXPECT_EQ(r.verdict->what, report::verdictFound::nothing);
  }

  // The switch-off search could not light the lamp first.
  auto dark =
      report::readLog("x", head + std::string(t::silent) + "\n" + std::string(t::lightingFirst) + "\n" +
                               console::format(t::lightingNotSent, "устройство отключено") + "\n");
  EXPECT_EQ(dark.lightingNotSent, "устройство отключено");

  // Every form of the closing line ends the run.
  const std::string closings[] = {std::string(t::doneUnnamed), std::string(t::doneMoved),
                                  console::format(t::doneMovedTo, "C:\\Касса\\старый.log")};
  for (const auto& closing : closings) {
    auto r = report::readLog("x", head + rows + asked + "ЗАПИСАНО (своими словами): да\n\n" + closing + "\n");
    EXPECT_EQ(r.end, ending::sweep) << closing;
  }

  // Manual mode: a line cut at the input limit, and a command half sent.
  std::string manual = sendHead;
  for (auto l : t::replHelp) manual += std::string(l) + "\n";
  auto typed = report::readLog("x", manual + console::format(t::replCut, 4096) + "\n→ \"R\"  [52]\n" +
                                        "не отправилось: ушло только 1 байт из 2\n" +
                                        std::string(t::replPartial) + "\n" + std::string(t::done) + "\n");
  EXPECT_EQ(typed.end, ending::manual);
  EXPECT_EQ(typed.inputCut, 1u);
}

// Logs as the tools on their way re-encode them: the first line tells the
// encoding only where it reads as quorvel's own.
TEST(Reader, ReencodedFirstLinesAreTakenOnlyWhereTheyReadAsALog) {
  auto utf16 = [](std::string_view s, bool big) {
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    auto u = text::toUtf16(s);
    for (char16_t c : *u) {
      char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  std::string log = head + rows + asked + "ЗАПИСАНО (своими словами): да\n\n" + std::string(t::done) + "\n";
  for (bool big : {false, true}) {
    auto r = report::readLog("x", utf16(log, big));
    EXPECT_EQ(r.end, ending::sweep) << big;
    EXPECT_EQ(r.recoded, big ? "UTF-16 BE" : "UTF-16 LE");
    // Fed a byte at a time: a unit cut in two waits for its other half.
    report::logReader one("x");
    std::string bytes = utf16(log, big);
    for (char c : bytes) one.feed(std::string_view(&c, 1));
    EXPECT_EQ(one.finish().end, ending::sweep);
  }
  EXPECT_EQ(report::readLog("x", utf16("Hello\n", false)).end, ending::unreadable);
  // Blank lines before the first, CR CR LF line ends.
  std::string crcrlf;
  for (char c : log) crcrlf += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
  auto blank = report::readLog("x", "\r\n\n" + crcrlf);
  EXPECT_EQ(blank.end, ending::sweep);
  ASSERT_TRUE(blank.verdict);
  EXPECT_EQ(blank.verdict->words, "да");
  EXPECT_EQ(blank.content, report::readLog("x", log).content);  // the same run
}

}  // namespace

namespace {

// Once the first line has told that a file is no log, or no text, nothing
// after it is looked at: the record is the same whether the file came in
// one piece or a few bytes at a time (found by fuzzing: the rest of the
// first piece was read on, and a bad line after a first line that is no log
// was counted as mended).
TEST(Reader, AFileDecidedOnByItsFirstLineReadsTheSameInPiecesAsWhole) {
  struct {
    std::string bytes;
    ending end;
    const char* problem;
  } cases[] = {
      {std::string("e\nv/  :d/ttyS0 se") + std::string(62, '\xFF') + "riserial\n", ending::notALog, ""},
      {std::string("\0\n\xFF\n", 4), ending::unreadable, "не текст: нулевые байты"},
      {std::string("\xFF\n\0\n", 4), ending::unreadable, "не UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::quote(report::Bytes(c.bytes.begin(), c.bytes.end())));
    auto whole = report::readLog("x", c.bytes);
    EXPECT_EQ(whole.end, c.end);
    EXPECT_EQ(whole.problem, c.problem);
    EXPECT_EQ(whole.linesMended, 0u);
    for (std::size_t step = 1; step <= c.bytes.size(); ++step) {
      report::logReader pieces("x");
      for (std::size_t i = 0; i < c.bytes.size(); i += step)
        pieces.feed(std::string_view(c.bytes).substr(i, step));
      EXPECT_EQ(report::jsonLine(pieces.finish()), report::jsonLine(whole)) << "in pieces of " << step;
    }
  }
}

}  // namespace
