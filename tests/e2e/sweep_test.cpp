// The default sweep end to end: the built program against the simulated board
// on a pseudo-terminal. Each run costs the port's 2 s settle time and the 3 s
// after the banner, so every run checks several things at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "catalogue.h"
#include "support.h"
#include "text.h"
#include "texts.h"

namespace {

using namespace std::chrono_literals;
using lines = std::vector<std::string>;

const std::string rule(69, '=');
const lines& bannerLines = support::sweepBanner;
const lines& questionLines = support::sweepQuestion;
using support::closingLines;
const std::string& silentLine = support::silentGreeting;
const std::string okAnswer = "     ← ответ: \"OK..\"  [4F 4B 0D 0A]";

std::string sp(std::size_t n) { return std::string(n, ' '); }

using support::isRowLine;
using support::joined;

// The log after the line that reports the open port; the port list before it
// is not the sweep's business.
lines logAfterOpen(const support::tempDir& dir) {
  auto from = support::fromOpen(dir.read("quorvel.log").value_or(""));
  if (!from.empty()) from.erase(from.begin());
  return from;
}

// Where row n's numbered line stands in the log, or -1.
long rowAt(const lines& log, int n) {
  char head[16];
  std::snprintf(head, sizeof head, "%3d. [", n);
  auto at = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(head); });
  return at == log.end() ? -1 : at - log.begin();
}

// Every row has its numbered line, in order, and nothing else is numbered.
void expectAllRows(const lines& log, int count) {
  long last = -1;
  for (int n = 1; n <= count; ++n) {
    long at = rowAt(log, n);
    ASSERT_GT(at, last) << "row " << n;
    last = at;
  }
  EXPECT_EQ(std::count_if(log.begin(), log.end(), isRowLine), count);
}

lampsim::config boardOf(lampsim::dialect kind, std::string greeting = {},
                        std::chrono::milliseconds answerDelay = 0ms) {
  lampsim::config c;
  c.kind = kind;
  c.greeting = std::move(greeting);
  c.answerDelay = answerDelay;
  return c;
}

lampsim::Bytes wireOf(const std::vector<quorvel::candidate>& list, lampsim::Bytes before = {}) {
  for (const auto& c : list) before.insert(before.end(), c.send.begin(), c.send.end());
  return before;
}

support::runSpec sweepRun(const lampsim::Board& board, const support::tempDir& dir, lines options,
                          std::string answer) {
  return support::quorvelOn(board.path(), dir, std::move(options), std::move(answer), 90s);
}

// Standard output holds every logged line, then the Enter pause.
void expectConsoleMirrorsLog(const support::runResult& r, const support::tempDir& dir) {
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log);
  EXPECT_EQ(r.out, *log + support::enterPromptAtEnd);
}

TEST(Sweep, FullCatalogueWithLateAnswersAndANumberedVerdict) {
  // Answers come 150 ms after their command, three answer windows later.
  // The board greets once the banner shows: with no greeting window the
  // greeting arrives while the sweep sleeps 3 s after the banner.
  lampsim::Board board(boardOf(lampsim::dialect::words, {}, 150ms));
  support::tempDir dir;
  auto how = sweepRun(board, dir, {"-listen", "0", "-pause", "50"}, "26\n");
  bool greeted = false;
  how.watch = [&](std::string_view out) {
    if (!greeted && out.find(bannerLines[4]) != std::string_view::npos) {
      board.send(support::bytesOf("HI\r\n"));
      greeted = true;
    }
  };
  auto r = support::run(how);
  ASSERT_TRUE(greeted);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.received(), wireOf(quorvel::catalogue()));
  expectConsoleMirrorsLog(r, dir);

  auto log = logAfterOpen(dir);
  ASSERT_GE(log.size(), 12u);
  EXPECT_EQ(
      lines(log.begin(), log.begin() + 10),
      joined({{"", "Слушаю 0 секунд — плата обычно здоровается при включении.", silentLine}, bannerLines}));
  EXPECT_EQ(log[10], "  1. [вопрос] ?" + sp(22) + "\"?..\"  [3F 0D 0A]");
  // Nothing read between windows is lost: the greeting waits for row 1.
  EXPECT_EQ(log[11], "     ← ответ: \"HI..\"  [48 49 0D 0A]");
  ASSERT_NO_FATAL_FAILURE(expectAllRows(log, 38));

  // Labels are padded by characters, so Cyrillic labels line up too.
  EXPECT_EQ(log[rowAt(log, 6)], "  6. [буква] R — красный" + sp(12) + "\"R\"  [52]");
  EXPECT_EQ(log[rowAt(log, 16)], " 16. [буква] O — выключить" + sp(10) + "\"O\"  [4F]");
  EXPECT_EQ(log[rowAt(log, 26)], " 26. [слово] RED" + sp(20) + "\"RED..\"  [52 45 44 0D 0A]");
  EXPECT_EQ(log[rowAt(log, 31)], " 31. [байт] 0x01" + sp(19) + "\".\"  [01]");
  EXPECT_EQ(log[rowAt(log, 38)], " 38. [цвет] R255G000B000" + sp(11) +
                                     "\"R255G000B000.\"  [52 32 35 35 47 30 30 30 42 30 30 30 0A]");

  // The answer to RED misses its own window and shows under a later row.
  long red = rowAt(log, 26);
  EXPECT_TRUE(isRowLine(log[red + 1])) << log[red + 1];
  auto isAnswer = [](const std::string& l) { return l.starts_with("     ←"); };
  EXPECT_EQ(std::count_if(log.begin() + 12, log.begin() + red, isAnswer), 0);
  auto late = std::find_if(log.begin() + red, log.end(), isAnswer);
  ASSERT_NE(late, log.end());
  EXPECT_GT(late - log.begin(), rowAt(log, 27));
  for (auto at = late; at != log.end(); ++at) {
    if (!isAnswer(*at)) continue;
    EXPECT_TRUE(at->starts_with("     ← ответ: \"OK..")) << *at;
  }

  // The typed answer is not logged, only the verdict.
  auto tail = lines(log.end() - 8, log.end());
  EXPECT_EQ(tail, joined({questionLines,
                          {"", "ЗАПИСАНО: лампа отвечает на [слово] RED → \"RED..\"  [52 45 44 0D 0A]",
                           "Этого достаточно, чтобы касса научилась ей управлять."},
                          closingLines}));
  EXPECT_TRUE(isRowLine(log[log.size() - 9]) || log[log.size() - 9].starts_with("     ← ответ: "));
}

TEST(Sweep, OffSearchWithGreetingAndOwnWords) {
  lampsim::Board board(boardOf(lampsim::dialect::words, "HELLO lamp v1\r\n"));
  support::tempDir dir;
  auto r =
      support::run(sweepRun(board, dir, {"-off", "-listen", "4", "-pause", "50"}, "  мигнула на 12 \t\r\n"));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  // The lighting command first, then the 55 rows.
  EXPECT_EQ(board.received(), wireOf(quorvel::offCatalogue(), {0x52, 0x45, 0x44, 0x0D, 0x0A}));
  expectConsoleMirrorsLog(r, dir);

  auto log = logAfterOpen(dir);
  ASSERT_GE(log.size(), 15u);
  EXPECT_EQ(lines(log.begin(), log.begin() + 13),
            joined({{"", "Слушаю 4 секунд — плата обычно здоровается при включении.",
                     "ПЛАТА ОТВЕТИЛА: \"HELLO lamp v1..\"  [48 45 4C 4C 4F 20 6C 61 6D 70 20 76 31 0D 0A]",
                     "Это самое важное, что тут может быть — пришлите эту строку."},
                    bannerLines,
                    {"Ищу выключение. Сначала зажгу лампу, чтобы было что гасить.",
                     "  1. [цвет] #000000" + sp(16) + "\"#000000.\"  [23 30 30 30 30 30 30 0A]"}}));
  // The board's reply to the lighting command waits in the port for row 1.
  EXPECT_EQ(log[13], okAnswer);
  ASSERT_NO_FATAL_FAILURE(expectAllRows(log, 55));

  EXPECT_EQ(log[rowAt(log, 2)],
            "  2. [цвет] #000000 (CRLF)" + sp(9) + "\"#000000..\"  [23 30 30 30 30 30 30 0D 0A]");
  EXPECT_EQ(log[rowAt(log, 9)], "  9. [яркость] 0%" + sp(21) + "\"0%.\"  [30 25 0A]");
  EXPECT_EQ(log[rowAt(log, 49)], " 49. [байт] 0x00" + sp(19) + "\".\"  [00]");
  EXPECT_EQ(log[rowAt(log, 55)], " 55. [байт] 0xFF" + sp(19) + "\".\"  [FF]");

  // Trimmed, as typed otherwise; no empty line before it.
  auto tail = lines(log.end() - 6, log.end());
  EXPECT_EQ(tail, joined({questionLines, {"ЗАПИСАНО (своими словами): мигнула на 12"}, closingLines}));
}

TEST(Sweep, UnpluggedMidwayStillAsksAndDoesNotCountAnEmptyAnswer) {
  // The board pulls its own adapter as soon as row 1 (3 bytes) is through,
  // during its three-second answer window.
  auto c = boardOf(lampsim::dialect::words);
  c.unplugAfter = 3;
  lampsim::Board board(c);
  support::tempDir dir;
  // Enter alone at the question: the empty answer.
  auto r = support::run(sweepRun(board, dir, {"-listen", "-1", "-pause", "3000"}, "\n"));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  expectConsoleMirrorsLog(r, dir);

  auto log = logAfterOpen(dir);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(lines(log.begin(), log.begin() + 3),
            (lines{"", "Слушаю -1 секунд — плата обычно здоровается при включении.", silentLine}));
  ASSERT_NO_FATAL_FAILURE(expectAllRows(log, 38));

  // From row 2 on, every row failed to go out and got no answer window.
  EXPECT_EQ(support::rowsFailFrom(log), 2);

  // Enter alone says nothing of rows the lamp never saw: the answer does
  // not count, and no other speed is offered.
  auto tail = lines(log.end() - 7, log.end());
  EXPECT_EQ(tail,
            joined({questionLines,
                    {"НЕ ЗАСЧИТАНО: «ничего не поменялось» — 37 из 38 команд не ушли в порт (первая — 2), "
                     "лампа их не видела.",
                     "Проверьте, что кабель лампы вставлен в кассу, и запустите программу снова."},
                    closingLines}));
  // A vanished port is neither waited on row by row (37 windows of 3 s, past
  // the run's time-out) nor polled in a loop. About 10 s are expected.
  EXPECT_LT(r.wallSeconds, 45);
  EXPECT_LT(r.cpuSeconds, r.wallSeconds / 4) << "cpu " << r.cpuSeconds << " s of " << r.wallSeconds << " s";
}

// Counts typed at the 64-bit limit give windows too long to wait out, never
// none: the greeting window, and the answer window after row 1, still last
// when the run is interrupted 3 s into them.
TEST(Sweep, WindowsAtTheSixtyFourBitLimitLastLong) {
  const std::string most = "9223372036854775807";
  struct row {
    const char* what;
    lines options;
    std::string inWindow;    // the line after which the window opens
    std::string afterwards;  // a line the window's end would bring
  };
  const row rows[] = {
      {"-listen", {"-listen", most, "-pause", "50"}, "Слушаю ", bannerLines[2]},
      {"-pause", {"-listen", "0", "-pause", most}, "  1. [", "  2. ["},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    lampsim::Board board(boardOf(lampsim::dialect::words));
    support::tempDir dir;
    auto how = sweepRun(board, dir, r.options, "");
    how.closeInput = false;
    how.signalAt = r.inWindow;
    how.signalDelay = 3s;
    how.signal = SIGINT;
    auto res = support::run(how);
    EXPECT_FALSE(res.timedOut);
    EXPECT_EQ(res.signal, SIGINT) << "the run ended before the interrupt:\n" << res.out;
    EXPECT_NE(res.out.find(r.inWindow), std::string::npos) << res.out;
    EXPECT_EQ(res.out.find(r.afterwards), std::string::npos) << "the window closed early:\n" << res.out;
  }
}

// When each line of standard output first showed, from the run's start.
class lineClock {
 public:
  std::function<void(std::string_view)> watcher() {
    return [this](std::string_view out) {
      auto now = std::chrono::steady_clock::now();
      std::lock_guard lock(mu_);
      for (auto lf = out.find('\n', scanned_); lf != std::string_view::npos; lf = out.find('\n', scanned_)) {
        seen_.push_back({std::string(out.substr(scanned_, lf - scanned_)), now});
        scanned_ = lf + 1;
      }
    };
  }
  // When the n-th line (from 0) that starts with head showed; nothing if none did.
  std::optional<std::chrono::steady_clock::time_point> when(const std::string& head, int n = 0) const {
    std::lock_guard lock(mu_);
    for (const auto& l : seen_)
      if (l.text.starts_with(head) && n-- == 0) return l.at;
    return std::nullopt;
  }

 private:
  struct seenLine {
    std::string text;
    std::chrono::steady_clock::time_point at;
  };
  mutable std::mutex mu_;
  std::vector<seenLine> seen_;
  std::size_t scanned_ = 0;  // output up to here is in seen_
};

double secondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

TEST(Sweep, OffSearchWaitsForTheTechnicianThenForTheLamp) {
  // The board answers the lighting command a second after it: within the
  // pause after it, so the reply waits in the port for row 1's window.
  lampsim::Board board(boardOf(lampsim::dialect::words, {}, 1000ms));
  support::tempDir dir;
  lineClock clock;
  auto how = sweepRun(board, dir, {"-off", "-listen", "0", "-pause", "50"}, "\n");
  how.watch = clock.watcher();
  auto r = support::run(how);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);

  auto closingRule = clock.when(rule, 1);
  auto search = clock.when("Ищу выключение.");
  auto row1 = clock.when("  1. [");
  ASSERT_TRUE(closingRule && search && row1) << r.out;
  // Lower bounds, less a generous margin for when the test reads what was
  // written: 3 s for the technician to look up, then 1.5 s for the lamp to
  // light. Either wait left out falls well short of them.
  EXPECT_GE(secondsBetween(*closingRule, *search), 2.4);
  EXPECT_GE(secondsBetween(*search, *row1), 1.0);

  auto log = logAfterOpen(dir);
  long first = rowAt(log, 1);
  ASSERT_GT(first, 0);
  EXPECT_EQ(log[first - 1], "Ищу выключение. Сначала зажгу лампу, чтобы было что гасить.");
  ASSERT_LT(first + 1, static_cast<long>(log.size()));
  EXPECT_EQ(log[first + 1], okAnswer) << "the reply to the lighting command is not under row 1";
}

// The advice after Enter alone at a speed other than the default: a board
// that answered in words under the rows points to manual mode at that same
// speed; a silent one gets other speeds, never the one the run used.
TEST(Sweep, AdviceAfterNothingNamesTheSpeedThatFits) {
  struct row {
    const char* what;
    lampsim::dialect kind;
    lines advice;  // after "Ничего не поменялось."; %P stands for the port
  };
  const row rows[] = {
      {"answered",
       lampsim::dialect::words,
       {"Плата отвечала на команды (ответы под строками выше) — скорость, похоже, верная.",
        "Попробуйте ещё вручную: quorvel -port %P -baud 19200 -repl"}},
      {"silent",
       lampsim::dialect::silent,
       {"Тогда попробуйте другую скорость: quorvel -port %P -baud 9600",
        "и, если снова ничего, -baud 115200, -baud 57600, -baud 38400."}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    lampsim::Board board(boardOf(r.kind));
    support::tempDir dir;
    auto res = support::run(sweepRun(board, dir, {"-baud", "19200", "-listen", "0", "-pause", "100"}, "\n"));
    ASSERT_FALSE(res.timedOut);
    EXPECT_EQ(res.status, 0);
    lines want = {"Ничего не поменялось."};
    for (auto l : r.advice) {
      if (auto at = l.find("%P"); at != std::string::npos) l.replace(at, 2, board.path());
      want.push_back(l);
    }
    auto log = logAfterOpen(dir);
    ASSERT_GE(log.size(), want.size() + closingLines.size());
    EXPECT_EQ(lines(log.end() - static_cast<long>(want.size() + closingLines.size()), log.end()),
              joined({want, closingLines}));
  }
}

// A board that floods the line while the sweep listens for a greeting: the
// greeting line shows the first bytes and the exact count of the rest, and
// the run costs no more memory than a quiet one, nor more log than one line.
TEST(Sweep, AFloodCostsNoMoreThanAQuietRun) {
  constexpr std::size_t floodBytes = 8u << 20;
  constexpr std::size_t kept = 4096;  // what a window keeps
  lampsim::Bytes flood(floodBytes);
  for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<std::uint8_t>(i * 7 % 251);

  auto sweepWith = [&](bool flooding, support::tempDir& dir) {
    lampsim::Board board(boardOf(lampsim::dialect::silent));
    auto how = sweepRun(board, dir, {"-listen", "6", "-pause", "0"}, "\n");
    bool sent = false;
    how.watch = [&](std::string_view out) {
      if (flooding && !sent && out.find("Слушаю ") != std::string_view::npos) {
        board.send(flood);
        sent = true;
      }
    };
    auto r = support::run(how);
    EXPECT_EQ(sent, flooding);
    return r;
  };
  support::tempDir quietDir, floodDir;
  auto quiet = sweepWith(false, quietDir);
  auto flooded = sweepWith(true, floodDir);
  ASSERT_FALSE(quiet.timedOut);
  ASSERT_FALSE(flooded.timedOut);
  EXPECT_EQ(flooded.status, 0);

  auto log = logAfterOpen(floodDir);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[2], "ПЛАТА ОТВЕТИЛА: " + text::quote(lampsim::Bytes(flood.begin(), flood.begin() + kept)) +
                        " … и ещё " + std::to_string(floodBytes - kept) + " байт");

  const auto quietLog = quietDir.read("quorvel.log").value_or("");
  const auto floodLog = floodDir.read("quorvel.log").value_or("");
  EXPECT_LT(floodLog.size(), quietLog.size() + 32 * 1024);
  // A loose guard: the figure itself is measured by bench/run.
  EXPECT_LE(flooded.peakResidentKiB, 2 * quiet.peakResidentKiB)
      << "quiet " << quiet.peakResidentKiB << " KiB, flood " << flooded.peakResidentKiB << " KiB";
}

// The off search's lighting command that did not go out is said, in one
// line before the rows; the rows go out (here: fail) all the same.
TEST(Sweep, OffSearchSaysALightingCommandThatDidNotGoOut) {
  lampsim::Board board(boardOf(lampsim::dialect::words));
  support::tempDir dir;
  auto how = sweepRun(board, dir, {"-off", "-listen", "0", "-pause", "50"}, "\n");
  // Pulled once the banner is out: the sweep then waits 3 s before it
  // lights the lamp.
  bool pulled = false;
  how.watch = [&](std::string_view out) {
    if (!pulled && out.find(bannerLines[4]) != std::string_view::npos) {
      board.unplug();
      pulled = true;
    }
  };
  auto r = support::run(how);
  ASSERT_TRUE(pulled);
  ASSERT_FALSE(r.timedOut);
  auto log = logAfterOpen(dir);
  long first = rowAt(log, 1);
  ASSERT_GE(first, 2) << r.out;
  EXPECT_EQ(log[first - 2], "Ищу выключение. Сначала зажгу лампу, чтобы было что гасить.");
  const std::string head = "Лампу зажечь не вышло — команда RED не ушла в порт: ";
  EXPECT_TRUE(log[first - 1].starts_with(head) && log[first - 1].size() > head.size()) << log[first - 1];
  ASSERT_NO_FATAL_FAILURE(expectAllRows(log, 55));
  EXPECT_EQ(support::rowsFailFrom(log), 1);
}

}  // namespace
