// The entry as a technician meets it: the built quorvel in a fresh working
// directory, its standard streams on pipes, and the simulated lamp board on
// the other end of the port. Covers the one-shot send, the way a failed open
// ends a run, option failures, the log file and the closing Enter pause.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "support.h"
#include "texts.h"

using namespace std::chrono_literals;
using lampsim::Board;
using lampsim::dialect;
using support::hex;
using support::lines;

namespace {

using support::enterPrompt;
using support::enterPromptAtEnd;

support::runResult quorvel(const support::tempDir& dir, std::vector<std::string> args,
                           std::chrono::milliseconds timeout = 60s) {
  args.insert(args.begin(), support::quorvelBin());
  return support::run({.args = args, .cwd = dir.path(), .timeout = timeout});
}

// The console shows exactly the logged lines, then the Enter pause, which the
// log never holds; the log's lines end in LF alone.
void expectLogMirrorsConsole(const support::tempDir& dir, const support::runResult& r) {
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value()) << "no quorvel.log";
  EXPECT_EQ(r.out, *log + enterPromptAtEnd);
  EXPECT_EQ(log->find('\r'), std::string::npos) << "a log line ends in CR LF";
  EXPECT_TRUE(!log->empty() && log->back() == '\n');
}

struct sendCase {
  const char* name;
  dialect kind;
  std::vector<std::string> args;  // after -port <pty>
  std::string sent;               // what the board must receive, in hexadecimal
  std::string baud;               // as the "Открыт" line shows it
  std::uint32_t lineSpeed;        // what the system was given
  std::string sending;            // the "Отправляю" line
  std::string answer;             // the "Ответ" line
  lampsim::lamp lamp;             // the lamp afterwards
};

void PrintTo(const sendCase& c, std::ostream* os) { *os << c.name; }

class OneShotSend : public testing::TestWithParam<sendCase> {};

TEST_P(OneShotSend, SendsTheUnescapedBytesAndShowsTheAnswer) {
  const auto& c = GetParam();
  Board board({.kind = c.kind});
  support::tempDir dir;
  std::vector<std::string> args{"-port", board.path()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  auto r = quorvel(dir, args);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(board.waitForClose(5s)) << "the port was left open";

  EXPECT_EQ(hex(board.received()), c.sent);
  EXPECT_EQ(board.state(), c.lamp);
  EXPECT_EQ(board.lineSpeed(), c.lineSpeed);

  auto log = lines(dir.read("quorvel.log").value_or(""));
  ASSERT_GE(log.size(), 3u) << r.out;
  std::vector<std::string> tail(log.end() - 3, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Открыт " + board.path() + " на " + c.baud + " бод.", c.sending,
                                            c.answer}));
  expectLogMirrorsConsole(dir, r);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Entry, OneShotSend,
    testing::Values(
        // Escapes are resolved and nothing is added: R\n is two bytes.
        sendCase{"LetterAndLineFeed", dialect::chatty, {"-send", "R\\n"}, "52 0A", "9600", 9600,
                 "Отправляю \"R.\"  [52 0A]", "Ответ: \"OK..\"  [4F 4B 0D 0A]", lampsim::lamp::off},
        // A bare letter goes out alone; a board that says nothing gives (ничего).
        sendCase{"BareLetterToSilentBoard", dialect::letters, {"-send", "R"}, "52", "9600", 9600,
                 "Отправляю \"R\"  [52]", "Ответ: (ничего)", lampsim::lamp::red},
        // -send wins over -repl, and -off means nothing here.
        sendCase{"WordBeforeReplAndOff", dialect::words, {"-repl", "-off", "-send", "RED\\r\\n"},
                 "52 45 44 0D 0A", "9600", 9600, "Отправляю \"RED..\"  [52 45 44 0D 0A]",
                 "Ответ: \"OK..\"  [4F 4B 0D 0A]", lampsim::lamp::red},
        // A speed typed in hexadecimal is the same number: 0x4B00 opens at 19200.
        sendCase{"RawByteAtHexSpeed", dialect::binary, {"-baud", "0x4B00", "-send", "\\x01"}, "01", "19200", 19200,
                 "Отправляю \".\"  [01]", "Ответ: \".\"  [06]", lampsim::lamp::red}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// An empty -send is no -send: the mode is chosen as if it were absent.
TEST(Entry, EmptySendCountsAsNone) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto r = support::run({.args = {support::quorvelBin(), "-port", board.path(), "-send", "", "-repl"},
                         .input = ":q\n",
                         .cwd = dir.path(),
                         .timeout = 60s});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("Отправляю"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Режим ручного ввода."), std::string::npos) << r.out;
  EXPECT_TRUE(board.received().empty());
}

// A board that goes away after the open: the write fails, and the answer
// window that follows finds the port gone and says so.
TEST(Entry, FailedSendStillListensAndSaysThePortStopped) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto running = std::async(std::launch::async, [&] {
    return quorvel(dir, {"-port", board.path(), "-send", "RED\\r\\n"});
  });
  // Open sets the line up and then settles for two seconds; the adapter is
  // pulled as soon as the line is set, well inside that pause.
  ASSERT_TRUE(board.waitForLine(9600, 20s));
  board.unplug();
  auto r = running.get();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 1) << "the command did not go out";
  auto log = lines(dir.read("quorvel.log").value_or(""));
  ASSERT_GE(log.size(), 4u) << r.out;
  EXPECT_EQ(log[log.size() - 4], "Открыт " + board.path() + " на 9600 бод.");
  EXPECT_EQ(log[log.size() - 3], "Отправляю \"RED..\"  [52 45 44 0D 0A]");
  EXPECT_TRUE(log[log.size() - 2].starts_with("не отправилось: ")) << log[log.size() - 2];
  EXPECT_TRUE(log.back().starts_with("Порт перестал отвечать: ")) << log.back();
  expectLogMirrorsConsole(dir, r);
}

// The adapter pulled once the command is through, inside the answer
// window: the port that stopped is said with its reason, not shown as an
// empty answer, and the run did not do what it was started for.
TEST(Entry, APortThatDiesAfterTheSendIsSaidNotShownAsSilence) {
  Board board({.kind = dialect::silent, .unplugAfter = 5});
  support::tempDir dir;
  auto r = quorvel(dir, {"-port", board.path(), "-send", "RED\\r\\n"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 1);
  auto log = lines(dir.read("quorvel.log").value_or(""));
  ASSERT_GE(log.size(), 2u) << r.out;
  EXPECT_EQ(log[log.size() - 2], "Отправляю \"RED..\"  [52 45 44 0D 0A]");
  EXPECT_TRUE(log.back().starts_with("Порт перестал отвечать: ")) << log.back();
  EXPECT_GT(log.back().size(), std::string("Порт перестал отвечать: ").size()) << "no reason given";
  EXPECT_EQ(r.out.find("Ответ:"), std::string::npos) << r.out;
  expectLogMirrorsConsole(dir, r);
}

TEST(Entry, MissingPortEndsWithTheFailureAndAdvice) {
  support::tempDir dir;
  auto r = quorvel(dir, {"-port", "/dev/ttyNOPE"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 1);
  auto log = lines(dir.read("quorvel.log").value_or(""));
  ASSERT_GE(log.size(), 2u) << r.out;
  EXPECT_TRUE(log[log.size() - 2].starts_with("не удалось открыть /dev/ttyNOPE: ")) << log[log.size() - 2];
  EXPECT_TRUE(log.back().starts_with("Такого порта нет.")) << log.back();
  expectLogMirrorsConsole(dir, r);
}

struct optionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
};

void PrintTo(const optionCase& c, std::ostream* os) { *os << c.name; }

class OptionStage : public testing::TestWithParam<optionCase> {};

// Before the log stage nothing is touched: an earlier run's log stays as it
// was, byte for byte, and the parser speaks on the error stream only.
TEST_P(OptionStage, EndsBeforeTheLogIsTouched) {
  const auto& c = GetParam();
  support::tempDir dir;
  const std::string earlier =
      "Открыт COM4 на 9600 бод.\nЗАПИСАНО: лампа отвечает\r\n" + std::string("\x00\xFF", 2);
  dir.write("quorvel.log", earlier);
  auto r = quorvel(dir, c.args);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("-baud"), std::string::npos) << "no usage listing:\n" << r.err;
  EXPECT_NE(r.err.find("скорость порта"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("quorvel.log"), earlier);

  // Where no log was, none is made.
  support::tempDir fresh;
  auto again = quorvel(fresh, c.args);
  EXPECT_EQ(again.status, c.status) << again.err;
  EXPECT_FALSE(fresh.read("quorvel.log").has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Entry, OptionStage,
    testing::Values(optionCase{"UnknownOption", {"-bogus"}, 2},
                    optionCase{"BaudNotANumber", {"-port", "/dev/ttyNOPE", "-baud", "fast"}, 2},
                    // 4294977296 is 2^32 + 10000: the port would run at 10000.
                    optionCase{"BaudPastThirtyTwoBits", {"-port", "/dev/ttyNOPE", "-baud", "4294977296"}, 2},
                    // A port typed without -port is never swept in place of another.
                    optionCase{"BarePortName", {"COM5", "-send", "X"}, 2}, optionCase{"Help", {"-h"}, 0},
                    optionCase{"HelpLong", {"-help"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The Enter pause comes while the port is still held: once the prompt
// shows, the board still sees the port open, and only the Enter given then
// ends the run and lets the port go.
TEST(Entry, PortStaysOpenDuringTheEnterPause) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  std::optional<bool> heldAtPrompt;
  auto r = support::run({.args = {support::quorvelBin(), "-port", board.path(), "-send", "RED\\r\\n"},
                         .input = "\n",
                         .cwd = dir.path(),
                         .timeout = 60s,
                         .inputAt = enterPrompt,
                         .watch = [&](std::string_view out) {
                           // A port closed before the pause is seen by the
                           // board well within 2 s.
                           if (!heldAtPrompt && out.find(enterPrompt) != std::string_view::npos)
                             heldAtPrompt = !board.waitForClose(2s);
                         }});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(heldAtPrompt.has_value()) << r.out;
  EXPECT_TRUE(*heldAtPrompt) << "the port was closed before Enter";
  EXPECT_TRUE(r.out.ends_with("Ответ: \"OK..\"  [4F 4B 0D 0A]\n" + enterPrompt)) << r.out;
  EXPECT_TRUE(board.waitForClose(5s));
}

}  // namespace
