// The closing verdict: which answers name a row, which are recorded in the
// technician's own words, and the lines each kind leaves in the log.
#include "verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue.h"
#include "render.h"

using quorvel::decideVerdict;
using quorvel::verdict;
using quorvel::verdictLines;

TEST(Verdict, DecidesEveryKindOfAnswer) {
  struct row {
    std::string answer;
    std::size_t count;
    verdict::kind what;
    std::size_t number;  // for row
    std::string words;   // for ownWords
  };
  const row rows[] = {
      {"7", 38, verdict::row, 7, ""},
      {" 7 ", 38, verdict::row, 7, ""},
      {"+7", 38, verdict::row, 7, ""},
      {"007", 38, verdict::row, 7, ""},
      {" 007 \r\n", 38, verdict::row, 7, ""},
      {"\t+7\n", 38, verdict::row, 7, ""},
      {"1", 38, verdict::row, 1, ""},
      {"38", 38, verdict::row, 38, ""},
      {"55", 55, verdict::row, 55, ""},
      {"0", 38, verdict::ownWords, 0, "0"},
      {"-1", 38, verdict::ownWords, 0, "-1"},
      {"-0", 38, verdict::ownWords, 0, "-0"},
      {"39", 38, verdict::ownWords, 0, "39"},
      {"56", 55, verdict::ownWords, 0, "56"},
      {"12abc", 38, verdict::ownWords, 0, "12abc"},
      {"1 2", 38, verdict::ownWords, 0, "1 2"},
      {"  1 2\t\r\n", 38, verdict::ownWords, 0, "1 2"},
      {"+", 38, verdict::ownWords, 0, "+"},
      {"++7", 38, verdict::ownWords, 0, "++7"},
      {"+-7", 38, verdict::ownWords, 0, "+-7"},
      {"7.0", 38, verdict::ownWords, 0, "7.0"},
      {"0x1A", 38, verdict::ownWords, 0, "0x1A"},
      {"１", 38, verdict::ownWords, 0, "１"},  // a full-width digit is not a decimal digit
      {"9223372036854775807", 38, verdict::ownWords, 0, "9223372036854775807"},
      {"9223372036854775808", 38, verdict::ownWords, 0, "9223372036854775808"},
      {"-9223372036854775809", 38, verdict::ownWords, 0, "-9223372036854775809"},
      // Beyond 64 bits, with a value that wraps to 7 in 64 bits.
      {"18446744073709551623", 38, verdict::ownWords, 0, "18446744073709551623"},
      {"  мигнула на втором  \r\n", 38, verdict::ownWords, 0, "мигнула на втором"},
      {"50%", 55, verdict::ownWords, 0, "50%"},
      {"\n", 38, verdict::nothing, 0, ""},
      {"   \n", 38, verdict::nothing, 0, ""},
      {"\r\n", 38, verdict::nothing, 0, ""},
      {"\xC2\xA0\xE3\x80\x80\n", 55, verdict::nothing, 0, ""},
      // The input ended before a line was typed: nobody answered.
      {"", 38, verdict::noAnswer, 0, ""},
      {"   ", 38, verdict::noAnswer, 0, ""},
      // A number typed and then the input ended (Ctrl+D twice) is an answer.
      {"26", 38, verdict::row, 26, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("answer \"" + r.answer + "\" of " + std::to_string(r.count));
    auto v = decideVerdict(r.answer, r.count);
    EXPECT_EQ(v.what, r.what);
    if (r.what == verdict::row) {
      EXPECT_EQ(v.number, r.number);
    }
    if (r.what == verdict::ownWords) {
      EXPECT_EQ(v.words, r.words);
    }
  }
}

TEST(Verdict, LinesForARowNameItsDialectLabelAndBytes) {
  auto list = quorvel::catalogue();
  EXPECT_EQ(verdictLines(decideVerdict("26", list.size()), list, false, "COM4"),
            (std::vector<std::string>{
                "",
                "ЗАПИСАНО: лампа отвечает на [слово] RED → \"RED..\"  [52 45 44 0D 0A]",
                "Этого достаточно, чтобы касса научилась ей управлять.",
            }));
  // A percent sign in a label is printed as it is.
  auto off = quorvel::offCatalogue();
  EXPECT_EQ(verdictLines(decideVerdict("9", off.size()), off, true, "COM4")[1],
            "ЗАПИСАНО: лампа отвечает на [яркость] 0% → \"0%.\"  [30 25 0A]");
  EXPECT_EQ(verdictLines(decideVerdict("55", off.size()), off, true, "COM4")[1],
            "ЗАПИСАНО: лампа отвечает на [байт] 0xFF → \".\"  [FF]");
}

TEST(Verdict, LinesForOwnWordsAndForNothing) {
  auto list = quorvel::catalogue();
  EXPECT_EQ(verdictLines(decideVerdict(" 100% %s синий \r\n", 38), list, false, "COM7"),
            std::vector<std::string>{"ЗАПИСАНО (своими словами): 100% %s синий"});

  EXPECT_EQ(verdictLines(decideVerdict("\n", 38), list, false, "com12"),
            (std::vector<std::string>{
                "Ничего не поменялось.",
                "Тогда попробуйте другую скорость: quorvel -port com12 -baud 115200",
                "и, если снова ничего, -baud 19200, -baud 57600, -baud 38400.",
            }));
  auto off = quorvel::offCatalogue();
  const std::string program = BUILD_PROGRAM_NAME;  // as the build system names the program
  EXPECT_EQ(verdictLines(decideVerdict("  \n", off.size()), off, true, "\\\\.\\COM12"),
            (std::vector<std::string>{
                "Ничего не поменялось.",
                "Тогда у этой прошивки, похоже, нет выключения — она гаснет только",
                "от сброса платы. Это тоже рабочий ответ: касса умеет дёрнуть DTR.",
                // In this build's words: quorvel.exe on Windows, quorvel elsewhere.
                "Попробуйте ещё вручную: " + program + " -port \\\\.\\COM12 -repl",
            }));
}

// A number naming a row that never went out records nothing for that row;
// the rows that went out are recorded as ever.
TEST(Verdict, ARowThatWasNotSentIsNoVerdict) {
  auto list = quorvel::catalogue();
  std::vector<bool> wentOut(list.size(), false);
  for (std::size_t n = 1; n <= 10; ++n) wentOut[n - 1] = true;
  struct row {
    std::string answer;
    std::vector<std::string> lines;
  };
  const row rows[] = {
      {"26\n",
       {"НЕ ЗАПИСАНО: команда 26 не ушла в порт (под ней «не отправилось»), свет поменялся не от неё."}},
      {"11\n",
       {"НЕ ЗАПИСАНО: команда 11 не ушла в порт (под ней «не отправилось»), свет поменялся не от неё."}},
      {"10\n",
       {"", "ЗАПИСАНО: лампа отвечает на [буква] B — синий → \"B\"  [42]",
        "Этого достаточно, чтобы касса научилась ей управлять."}},
      {"39\n", {"ЗАПИСАНО (своими словами): 39"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.answer);
    EXPECT_EQ(verdictLines(decideVerdict(r.answer, wentOut), list, false, "COM4"), r.lines);
  }
}

// The end of input is recorded as no answer, with no advice that presumes
// the lamp was watched, in the sweep and in the search for the off command.
TEST(Verdict, NoAnswerIsALineOfItsOwn) {
  const std::vector<std::string> none = {"Ответа нет: ввод закончился, на вопрос никто не ответил."};
  auto list = quorvel::catalogue();
  EXPECT_EQ(verdictLines(decideVerdict("", list.size()), list, false, "COM4"), none);
  auto off = quorvel::offCatalogue();
  EXPECT_EQ(verdictLines(decideVerdict(" \t", off.size()), off, true, "COM4"), none);
}

// Own words are logged as text: bytes that are not UTF-8 become U+FFFD and
// control characters (an arrow key's escape sequence) are written out.
TEST(Verdict, OwnWordsAreLoggedAsVisibleText) {
  auto list = quorvel::catalogue();
  EXPECT_EQ(
      verdictLines(decideVerdict("\x1B[A мигнула\tна \xCF\xE5\xF0 12\x7F\r\n", 38), list, false, "COM4"),
      std::vector<std::string>{"ЗАПИСАНО (своими словами): \\x1B[A мигнула\\tна \uFFFD\uFFFD\uFFFD 12\\x7F"});
}

// The advice after an empty answer fits what the sweep saw: the speed it
// ran at is never offered again, readable answers point to manual mode at
// that speed, and rows that did not go out make the answer count for
// nothing.
TEST(Verdict, AdviceAfterNothingFitsTheRun) {
  auto list = quorvel::catalogue();
  const std::string program = BUILD_PROGRAM_NAME;
  std::vector<bool> sixOnFailed(list.size(), true);
  for (std::size_t n = 6; n <= list.size(); ++n) sixOnFailed[n - 1] = false;
  std::vector<bool> twoFailed(list.size(), true);
  twoFailed[11] = twoFailed[30] = false;
  struct row {
    const char* what;
    bool off;
    quorvel::sweepSeen seen;
    std::vector<std::string> lines;
  };
  // clang-format off
  const row rows[] = {
      {"default speed", false, {},
       {"Ничего не поменялось.",
        "Тогда попробуйте другую скорость: quorvel -port COM4 -baud 115200",
        "и, если снова ничего, -baud 19200, -baud 57600, -baud 38400."}},
      {"at 115200: 9600 first, 115200 never", false, {.speed = 115200},
       {"Ничего не поменялось.",
        "Тогда попробуйте другую скорость: quorvel -port COM4 -baud 9600",
        "и, если снова ничего, -baud 19200, -baud 57600, -baud 38400."}},
      {"at 57600", false, {.speed = 57600},
       {"Ничего не поменялось.",
        "Тогда попробуйте другую скорость: quorvel -port COM4 -baud 9600",
        "и, если снова ничего, -baud 115200, -baud 19200, -baud 38400."}},
      {"at a speed off the list", false, {.speed = 4800},
       {"Ничего не поменялось.",
        "Тогда попробуйте другую скорость: quorvel -port COM4 -baud 9600",
        "и, если снова ничего, -baud 115200, -baud 19200, -baud 57600, -baud 38400."}},
      {"the board answered at 9600", false, {.boardAnswered = true},
       {"Ничего не поменялось.",
        "Плата отвечала на команды (ответы под строками выше) — скорость, похоже, верная.",
        "Попробуйте ещё вручную: " + program + " -port COM4 -repl"}},
      {"the board answered at 19200", false, {.speed = 19200, .boardAnswered = true},
       {"Ничего не поменялось.",
        "Плата отвечала на команды (ответы под строками выше) — скорость, похоже, верная.",
        "Попробуйте ещё вручную: " + program + " -port COM4 -baud 19200 -repl"}},
      {"rows 6 on did not go out", false, {.wentOut = sixOnFailed, .boardAnswered = true},
       {"НЕ ЗАСЧИТАНО: «ничего не поменялось» — 33 из 38 команд не ушли в порт (первая — 6), лампа их не видела.",
        "Проверьте, что кабель лампы вставлен в кассу, и запустите программу снова."}},
      {"two rows did not go out", false, {.speed = 115200, .wentOut = twoFailed},
       {"НЕ ЗАСЧИТАНО: «ничего не поменялось» — 2 из 38 команд не ушли в порт (первая — 12), лампа их не видела.",
        "Проверьте, что кабель лампы вставлен в кассу, и запустите программу снова."}},
      {"off search, at another speed: its own advice", true, {.speed = 115200, .boardAnswered = true},
       {"Ничего не поменялось.",
        "Тогда у этой прошивки, похоже, нет выключения — она гаснет только",
        "от сброса платы. Это тоже рабочий ответ: касса умеет дёрнуть DTR.",
        "Попробуйте ещё вручную: " + program + " -port COM4 -repl"}},
  };
  // clang-format on
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const auto& swept = r.off ? quorvel::offCatalogue() : list;
    auto seen = r.seen;
    if (r.off && !seen.wentOut.empty()) seen.wentOut.resize(swept.size(), true);
    EXPECT_EQ(verdictLines(decideVerdict("\n", swept.size()), swept, r.off, "COM4", seen), r.lines);
  }
}

// What counts as the board's words under a row: text, not the noise a wrong
// speed makes of it.
TEST(Verdict, ReadableAnswers) {
  struct row {
    std::string bytes;
    bool readable;
  };
  // clang-format off
  const row rows[] = {
      {"OK\r\n", true},
      {"OK", true},
      {"ERR 3\r\n", true},
      {"red on\tbright\n", true},
      {"\x01OK\r\n", true},             // one stray byte among words
      {"", false},
      {"K", false},                     // one byte says nothing
      {"\r\n", false},                  // a line end alone
      {" \r\n", false},
      {"\x80\xF8\x00\xFE", false},      // a wrong speed's noise
      {"\xE0\x1C\xFC\xF0\x80O", false},
      {"A\xFF\xFE\x80", false},          // under three quarters printable
      {"\xFF\xFE\x80\x81\x82\x83\x84\x85\x86\x87 OK", false},
  };
  // clang-format on
  for (const auto& r : rows) {
    std::vector<std::uint8_t> b(r.bytes.begin(), r.bytes.end());
    EXPECT_EQ(quorvel::readableAnswer(b), r.readable) << testing::PrintToString(r.bytes);
  }
}
