// The command line: Go-flag-like parsing of the eight options.
#include "options.h"

#include <gtest/gtest.h>

#include <vector>

#include "console.h"
#include "quorvel.h"

using quorvel::parsed;
using quorvel::parseOptions;

namespace {
parsed parse(std::vector<std::string> args) { return parseOptions("quorvel", args); }
}  // namespace

TEST(Options, DefaultsWithNoArguments) {
  auto p = parse({});
  ASSERT_EQ(p.what, parsed::run);
  EXPECT_FALSE(p.opts.list);
  EXPECT_EQ(p.opts.port, "");
  EXPECT_EQ(p.opts.baud, 9600);
  EXPECT_EQ(p.opts.send, "");
  EXPECT_EQ(p.opts.listen, 6);
  EXPECT_EQ(p.opts.pause, 1200);
  EXPECT_FALSE(p.opts.off);
  EXPECT_FALSE(p.opts.repl);
}

// The usage listing writes the defaults out as text of its own: each one it
// shows is the value a run without that option gets.
TEST(Options, TheListingsDefaultsAreTheParsedOnes) {
  auto d = parse({}).opts;
  auto help = parse({"-h"});
  ASSERT_EQ(help.what, parsed::help);
  struct row {
    const char* name;
    std::int64_t value;
  };
  for (const row& r : {row{"baud", d.baud}, row{"listen", d.listen}, row{"pause", d.pause}}) {
    SCOPED_TRACE(r.name);
    // "  -listen число\n    \t<usage> (по умолчанию 6)\n"
    auto at = help.message.find("  -" + std::string(r.name) + " ");
    ASSERT_NE(at, std::string::npos) << help.message;
    auto usageEnd = help.message.find('\n', help.message.find('\n', at) + 1);
    std::string usage = help.message.substr(at, usageEnd - at);
    EXPECT_TRUE(usage.ends_with("(по умолчанию " + std::to_string(r.value) + ")")) << usage;
  }
}

TEST(Options, ValueForms) {
  auto p = parse({"-port", "COM4", "--baud=115200", "-send=R\\n", "--listen", "-3", "-pause=0x10", "-list",
                  "-off=true", "--repl", "-repl=F"});
  ASSERT_EQ(p.what, parsed::run) << p.message;
  EXPECT_EQ(p.opts.port, "COM4");
  EXPECT_EQ(p.opts.baud, 115200);
  EXPECT_EQ(p.opts.send, "R\\n");
  EXPECT_EQ(p.opts.listen, -3);
  EXPECT_EQ(p.opts.pause, 16);
  EXPECT_TRUE(p.opts.list);
  EXPECT_TRUE(p.opts.off);
  EXPECT_FALSE(p.opts.repl);  // the last one given wins
}

TEST(Options, NothingButOptionsAndSpeedsThatFitThePort) {
  auto p = parse({"--"});  // a lone "--" with nothing after it ends the options
  ASSERT_EQ(p.what, parsed::run) << p.message;
  // The speeds a port's 32-bit setting holds, both ends.
  p = parse({"-baud", "0"});
  ASSERT_EQ(p.what, parsed::run) << p.message;
  EXPECT_EQ(p.opts.baud, 0);
  p = parse({"-baud=0xFFFFFFFF"});
  ASSERT_EQ(p.what, parsed::run) << p.message;
  EXPECT_EQ(p.opts.baud, 4294967295);
}

TEST(Options, TextValuesAreKeptAsTyped) {
  auto p = parse({"-send", "-list", "-port=a=b"});  // a text option takes the next argument whatever it is
  ASSERT_EQ(p.what, parsed::run);
  EXPECT_EQ(p.opts.send, "-list");
  EXPECT_FALSE(p.opts.list);
  EXPECT_EQ(p.opts.port, "a=b");
  p = parse({"-send="});
  ASSERT_EQ(p.what, parsed::run);
  EXPECT_EQ(p.opts.send, "");
}

TEST(Options, HelpAndFailures) {
  for (auto h : {"-h", "-help", "--help"}) {
    auto p = parse({h});
    EXPECT_EQ(p.what, parsed::help) << h;
    EXPECT_NE(p.message.find("скорость порта (по умолчанию 9600)"), std::string::npos);
    EXPECT_NE(p.message.find("например -send \"R\\n\""), std::string::npos);
  }
  struct row {
    std::vector<std::string> args;
    std::string mentions;
  };
  const row rows[] = {
      {{"-bogus"}, "-bogus"},
      {{"-port"}, "-port"},
      {{"-baud", "fast"}, "\"fast\""},
      {{"-baud="}, "-baud"},
      {{"-listen=9223372036854775808"}, "-listen"},
      {{"-list=maybe"}, "-list"},
      {{"---list"}, "---list"},
      {{"-=x"}, "-=x"},
      // Not an option at all, wherever it stands: a port typed without
      // -port is shown the option it needs.
      {{"COM5", "-send", "X"}, "\"COM5\" — это не параметр. Порт указывают так: -port COM5"},
      {{"-baud", "19200", "/dev/ttyUSB0"}, "Порт указывают так: -port /dev/ttyUSB0"},
      {{"-list", "false"}, "\"false\" — это не параметр: параметры начинаются с минуса, например -port COM5"},
      {{"-"}, "\"-\" — это не параметр"},
      {{"--", "-list"}, "\"-list\" — это не параметр"},
      // A speed the port can't hold, past 32 bits or below zero.
      {{"-baud", "4294976896"}, "\"4294976896\" для -baud: нужно целое число от 0 до 4294967295"},
      {{"-baud=0x100000000"}, "-baud"},
      {{"-baud", "-4294957696"}, "-baud"},
  };
  for (const auto& r : rows) {
    auto p = parse(r.args);
    EXPECT_EQ(p.what, parsed::failed) << r.args[0];
    auto firstLine = p.message.substr(0, p.message.find('\n'));
    EXPECT_NE(firstLine.find(r.mentions), std::string::npos) << firstLine;
    EXPECT_NE(p.message.find("Запуск: quorvel"), std::string::npos);
  }
}

// A refused command line waits for Enter only in a console window made for
// this process alone (double-clicked, a file dropped on it); from a shell,
// a script or where the system can't tell, it ends at once.
TEST(Options, ARefusalWaitsOnlyInAWindowOfItsOwn) {
  struct row {
    const char* what;
    console::platform::consoleFacts console;
    bool waits;
  };
  const row rows[] = {
      {"double-clicked: a window of its own", {true, 1u}, true},
      {"from cmd: the shell shares the window", {true, 2u}, false},
      {"a window of its own, but input or output redirected", {false, 1u}, false},
      {"a terminal that can't tell", {true, std::nullopt}, false},
      {"no console at all", {false, std::nullopt}, false},
  };
  for (const auto& r : rows) EXPECT_EQ(console::ownWindow(r.console), r.waits) << r.what;
}
