#include "corpus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <thread>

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
  std::function<void()> beside{};  // played on its own thread while the run goes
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

  // Every board is made before any run starts, so no child inherits
  // another run's pseudo-terminal.
  add("sweep-row.log", words, {"-listen", "4", "-pause", "40"}, "26\n");
  add("sweep-words.log", words, {"-listen", "0", "-pause", "40"}, "мигнула на 12\n");
  add("sweep-nothing.log", words, {"-listen", "0", "-pause", "40", "-baud", "19200"}, "\n");
  add("off-row.log", words, {"-off", "-listen", "0", "-pause", "20"}, "4\n");
  add("off-nothing.log", {.kind = lampsim::dialect::silent}, {"-off", "-listen", "0", "-pause", "20"}, "\n");
  add("send.log", words, {"-send", "RED\\r\\n"}, "\n");
  add("send-silent.log", {.kind = lampsim::dialect::silent}, {"-send", "\\x00\"\\\\"}, "\n");
  add("manual.log", words, {"-repl"}, "RED\nGREEN\n:raw \\x01\n:выход\n\n");
  add("list.log", words, {"-list"}, "\n");
  add("unplugged.log", words, {"-listen", "0", "-pause", "3000"}, "1\n");
  add("unplugged-nothing.log", words, {"-listen", "0", "-pause", "3000"}, "\n");
  add("interrupted.log", words, {"-listen", "0", "-pause", "300"}, "26\n");
  add("no-answer.log", words, {"-listen", "0", "-pause", "20"}, "");
  add("nothing-sent.log", words, {"-listen", "3", "-pause", "20"}, "\n");
  add("row-not-sent.log", words, {"-listen", "0", "-pause", "100"}, "26\n");
  {
    planned p{"open-failed.log", nullptr, {}, std::make_unique<support::tempDir>()};
    p.how = support::quorvelOn(p.dir->file("no-such-port"), *p.dir, {}, "\n", 60s);
    plan.push_back(std::move(p));
  }
  for (auto& p : plan) {
    lampsim::Board* b = p.board.get();
    if (p.name == "sweep-row.log") {
      // The board greets once the greeting window is open: the program says
      // so when it starts listening, and the window lasts 4 s.
      p.how.watch = [b, greeted = false](std::string_view out) mutable {
        if (!greeted && out.find("Слушаю 4 секунд") != std::string_view::npos) {
          b->send(support::bytesOf("HI\r\n"));
          greeted = true;
        }
      };
    }
    if (p.name == "unplugged.log" || p.name == "unplugged-nothing.log") {
      // The adapter is pulled as soon as row 1 has reached the board, inside
      // its 3 s answer window: every row after it fails.
      p.beside = [b] {
        if (b->waitForBytes(1, 60s)) b->unplug();
      };
    }
    if (p.name == "nothing-sent.log") {
      // Pulled while the sweep listens for a greeting: no row goes out.
      p.how.watch = [b, pulled = false](std::string_view out) mutable {
        if (!pulled && out.find("Слушаю 3 секунд") != std::string_view::npos) b->unplug(), pulled = true;
      };
    }
    if (p.name == "row-not-sent.log") {
      // Pulled when row 2 shows: row 1 went out, the 26 typed names a row
      // that did not, with 24 windows of 100 ms between.
      p.how.watch = [b, pulled = false](std::string_view out) mutable {
        if (!pulled && out.find("  2. [") != std::string_view::npos) b->unplug(), pulled = true;
      };
    }
    if (p.name == "interrupted.log") {
      // Inside row 2's window, with 36 windows of 300 ms to spare before
      // the sweep could end by itself.
      p.how.signalAt = "  2. [";
      p.how.signal = SIGINT;
    }
  }

  std::vector<std::future<support::runResult>> running;
  for (auto& p : plan)
    running.push_back(std::async(std::launch::async, [&p] {
      std::thread beside;
      if (p.beside) beside = std::thread(p.beside);
      auto r = support::run(p.how);
      if (beside.joinable()) beside.join();
      return r;
    }));

  std::vector<log> logs;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    auto r = running[i].get();
    // A run killed at the time-out leaves a cut-off log that reads like a case.
    EXPECT_FALSE(r.timedOut) << plan[i].name << " hung; output so far:\n" << r.out;
    logs.push_back({plan[i].name, plan[i].dir->read("quorvel.log").value_or("")});
  }
  return logs;
}

std::string sweepAnswering(const std::string& answer) {
  lampsim::Board board({.kind = lampsim::dialect::words});
  support::tempDir dir;
  auto r = support::run(
      support::quorvelOn(board.path(), dir, {"-listen", "0", "-pause", "20"}, answer + "\n", 90s));
  EXPECT_FALSE(r.timedOut) << "the sweep hung; output so far:\n" << r.out;
  return dir.read("quorvel.log").value_or("");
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

std::string through(std::vector<std::string> command, const std::string& text) {
  auto r = support::run({.args = std::move(command), .input = text, .timeout = 30s});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

}  // namespace corpus
