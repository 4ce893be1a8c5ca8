#include "corpus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <memory>

#include "board.h"
#include "support.h"

namespace corpus {

namespace {

using namespace std::chrono_literals;

struct planned {
  std::string name;
  std::unique_ptr<lampsim::Board> board;  // none: the run names a port that isn't there
  support::runSpec how;
  std::unique_ptr<support::tempDir> dir;
};

}  // namespace

std::vector<log> native() {
  std::vector<planned> plan;
  auto add = [&](std::string name, lampsim::config board, std::vector<std::string> options,
                 std::string input) {
    planned p{std::move(name),
              std::make_unique<lampsim::Board>(std::move(board)),
              {},
              std::make_unique<support::tempDir>()};
    p.how = support::quorvelOn(p.board->path(), *p.dir, std::move(options), std::move(input), 90s);
    plan.push_back(std::move(p));
  };
  lampsim::config words{.kind = lampsim::dialect::words};
  lampsim::config greeter = words;
  greeter.greeting = "HI\r\n";

  // Every board is made before any run starts, so no child inherits
  // another run's pseudo-terminal.
  add("sweep-row.log", greeter, {"-listen", "2", "-pause", "40"}, "26\n");
  add("sweep-words.log", words, {"-listen", "0", "-pause", "40"}, "мигнула на 12\n");
  add("sweep-nothing.log", words, {"-listen", "0", "-pause", "40", "-baud", "19200"}, "\n");
  add("off-row.log", words, {"-off", "-listen", "0", "-pause", "20"}, "4\n");
  add("off-nothing.log", {.kind = lampsim::dialect::silent}, {"-off", "-listen", "0", "-pause", "20"}, "\n");
  add("send.log", words, {"-send", "RED\\r\\n"}, "\n");
  add("send-silent.log", {.kind = lampsim::dialect::silent}, {"-send", "\\x00\"\\\\"}, "\n");
  add("manual.log", words, {"-repl"}, "RED\nGREEN\n:raw \\x01\n:выход\n\n");
  add("list.log", words, {"-list"}, "\n");
  add("unplugged.log", words, {"-listen", "0", "-pause", "40"}, "7\n");
  add("interrupted.log", words, {"-listen", "0", "-pause", "200"}, "26\n");
  {
    planned p{"open-failed.log", nullptr, {}, std::make_unique<support::tempDir>()};
    p.how = support::quorvelOn(p.dir->file("no-such-port"), *p.dir, {}, "\n", 60s);
    plan.push_back(std::move(p));
  }
  for (auto& p : plan) {
    if (p.name == "unplugged.log") {
      // The adapter is pulled once row 10 is out: the rows after it fail.
      lampsim::Board* b = p.board.get();
      p.how.watch = [b](std::string_view out) {
        if (out.find(" 10. [") != std::string_view::npos) b->unplug();
      };
    }
    if (p.name == "interrupted.log") {
      p.how.signalAt = "  5. [";
      p.how.signal = SIGINT;
    }
  }

  std::vector<std::future<support::runResult>> running;
  for (auto& p : plan)
    running.push_back(std::async(std::launch::async, [&p] { return support::run(p.how); }));

  std::vector<log> logs;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    auto r = running[i].get();
    // A run killed at the time-out leaves a cut-off log that reads like a case.
    EXPECT_FALSE(r.timedOut) << plan[i].name << " hung; output so far:\n" << r.out;
    logs.push_back({plan[i].name, plan[i].dir->read("quorvel.log").value_or("")});
  }
  return logs;
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string withBom(const std::string& text) { return "\xEF\xBB\xBF" + text; }

}  // namespace corpus
