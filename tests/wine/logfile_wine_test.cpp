// quorvel.exe's log file under Wine: the Windows side of what becomes of
// quorvel.log before, during and after a run (share modes, links, a log
// that vanishes, the folder named in the closing line).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "board.h"
#include "support.h"
#include "texts.h"
#include "wine_env.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;

constexpr auto npos = std::string::npos;

class WindowsLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(support::quorvelExe()))
        << support::quorvelExe() << " is missing: build the windows64 preset first";
    ASSERT_TRUE(wine().ok()) << wine().problem();
  }
  winetest::prefix& wine() { return winetest::shared(); }
  support::runResult quorvel(std::vector<std::string> options, const support::tempDir& dir,
                             const std::string& input = "") {
    options.insert(options.begin(), support::quorvelExe());
    return wine().wine(options, input, dir.path());
  }
};

// A second run in the same folder is refused the log in the same words as
// on Linux, not with the system's sharing-violation text.
TEST_F(WindowsLog, ASecondRunIsToldAnotherQuorvelKeepsTheLog) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  auto running = std::async(std::launch::async, [&] {
    return quorvel({"-port", "COM5", "-send", "RED\\r\\n"}, dir);
  });
  ASSERT_TRUE(board.waitForOpen(60s));
  auto second = quorvel({"-port", "COM200"}, dir);
  auto first = running.get();
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(second.out.starts_with(
      "(не могу писать quorvel.log: его уже ведёт другой запущенный quorvel — веду только на экран)\n"))
      << second.out;
  EXPECT_NE(second.out.find(
                "ВНИМАНИЕ: журнал этого запуска не записан — его уже ведёт другой запущенный quorvel\n"),
            npos)
      << second.out;
}

// The Windows path of a Linux folder, as Wine's drive Z: shows it.
std::string windowsPath(const std::string& folder) {
  std::string p = "Z:" + folder;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

const std::string redVerdict = "ЗАПИСАНО: лампа отвечает на [слово] RED → \"RED..\"  [52 45 44 0D 0A]";

// A sweep beside its log closes with the usual line; the next run, started
// from the same folder while the program lies in another one, keeps the old
// log (it holds the verdict) under a name of its own, says so, and closes
// with the folder the log really lies in.
TEST_F(WindowsLog, AVerdictIsKeptAndTheClosingLineSaysWhereTheLogIs) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  auto r = quorvel({"-port", "COM5", "-listen", "0", "-pause", "20"}, dir, "26\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  auto first = dir.read("quorvel.log");
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(first->find("\n" + redVerdict + "\n"), npos) << *first;
  EXPECT_TRUE(first->ends_with("\n\nГотово. Рядом с программой лежит quorvel.log — пришлите его.\n"))
      << *first;

  // The program in a folder of its own, started from dir.
  std::filesystem::create_directory(dir.file("bin"));
  std::filesystem::create_hard_link(support::quorvelExe(), dir.file("bin/quorvel.exe"));
  Board again({.kind = lampsim::dialect::chatty});
  wine().mapCom(5, again.path());
  r = wine().wine({dir.file("bin/quorvel.exe"), "-port", "COM5", "-repl"}, ":q\r\n", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::string kept;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string name = e.path().filename();
    if (name.starts_with("quorvel 2") && name.ends_with(".log")) kept = name;
  }
  ASSERT_FALSE(kept.empty()) << r.out;
  EXPECT_EQ(dir.read(kept), first);
  EXPECT_TRUE(
      r.out.starts_with("(прошлый quorvel.log с записанным ответом сохранён рядом как «" + kept + "»)\n"))
      << r.out;
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_TRUE(log->ends_with("\n\nГотово. quorvel.log лежит в папке " + windowsPath(dir.path()) +
                             " — пришлите его.\n"))
      << *log;
  EXPECT_FALSE(std::filesystem::exists(dir.file("bin/quorvel.log")));
}

// A log that has a second name (a hard link) is refused and left alone.
// (A Unix symbolic link can't be told from a plain file through the Windows
// calls under this Wine, so it is not played here.)
TEST_F(WindowsLog, AHardLinkedLogIsNotWritten) {
  support::tempDir dir;
  dir.write("precious", "an earlier run\n");
  std::filesystem::create_hard_link(dir.file("precious"), dir.file("quorvel.log"));
  auto r = quorvel({"-port", "COM200"}, dir);
  EXPECT_TRUE(
      r.out.starts_with("(не могу писать quorvel.log: у этого файла есть и другое имя (жёсткая ссылка), "
                        "а по ссылкам я не пишу — веду только на экран)\n"))
      << r.out;
  EXPECT_EQ(dir.read("precious"), "an earlier run\n");
}

// A log that is not there to send: never opened (a folder has its name), or
// deleted during the run. No closing line claims it; the warning takes its
// place.
TEST_F(WindowsLog, NoClosingLineClaimsALogThatIsNotThere) {
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted during the run" : "never opened");
    Board board({.kind = lampsim::dialect::words});
    wine().mapCom(5, board.path());
    support::tempDir dir;
    if (!deleted) std::filesystem::create_directory(dir.file("quorvel.log"));
    std::thread remover;
    if (deleted) {
      remover = std::thread([&] {
        if (board.waitForBytes(5, 60s)) std::filesystem::remove(dir.file("quorvel.log"));
      });
    }
    auto r = quorvel({"-port", "COM5", "-listen", "0", "-pause", "20"}, dir, "26\r\n");
    if (remover.joinable()) remover.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n" + redVerdict + "\n"), npos) << r.out;
    EXPECT_EQ(r.out.find("Готово."), npos) << r.out;
    EXPECT_NE(r.out.find(deleted ? "\nВНИМАНИЕ: журнала этого запуска больше нет — "
                                 : "\nВНИМАНИЕ: журнал этого запуска не записан — "),
              npos)
        << r.out;
  }
}

// A log held open for writing by another Windows program (here cmd, whose
// redirection holds it while find waits for its input) is refused in the
// system's words: only another quorvel is named as one.
TEST_F(WindowsLog, AnotherProgramHoldingTheLogIsNotCalledQuorvel) {
  support::tempDir dir;
  const std::string fifo = dir.file("holder-input");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  support::runSpec holder{.args = {"wine", "cmd", "/c", "find \"x\" > quorvel.log"},
                          .cwd = dir.path(),
                          .env = wine().env(),
                          .timeout = 120s};
  holder.inputFile = fifo;
  auto held = std::async(std::launch::async, [&] { return support::run(holder); });
  // Opened once the holder's standard input is: closed, it lets find end.
  const int input = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  std::shared_ptr<void> release(nullptr, [&](void*) {
    ::close(input);
    held.wait();
  });
  // The redirection has made the file, and holds it, before find starts.
  for (int i = 0; i < 600 && !std::filesystem::exists(dir.file("quorvel.log")); ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(std::filesystem::exists(dir.file("quorvel.log")));

  auto r = quorvel({"-port", "COM200"}, dir);
  EXPECT_TRUE(r.out.starts_with("(не могу писать quorvel.log: ")) << r.out;
  EXPECT_EQ(r.out.find("другой запущенный quorvel"), npos) << r.out;
}

// quorvel.log renamed while the sweep runs (from the Linux side; Windows
// itself lets nobody rename a log the run holds): the closing line does not
// name a file that is not there. (Wine gives the open file's old name for
// its present place, which the program does not believe, so only the move
// itself is said here.)
TEST_F(WindowsLog, ALogMovedDuringTheRunIsNotClaimedWhereItWas) {
  Board board({.kind = lampsim::dialect::words});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  std::thread mover([&] {
    if (board.waitForBytes(5, 60s)) std::filesystem::rename(dir.file("quorvel.log"), dir.file("old.log"));
  });
  auto r = quorvel({"-port", "COM5", "-listen", "0", "-pause", "20"}, dir, "26\r\n");
  mover.join();
  EXPECT_EQ(r.status, 0) << r.err;
  auto log = dir.read("old.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("\n" + redVerdict + "\n"), npos) << *log;
  const std::string movedTo =
      "Готово. quorvel.log во время работы переименовали или перенесли: журнал этого "
      "запуска — " +
      windowsPath(dir.file("old.log")) + ", пришлите его.";
  const std::string moved =
      "Готово. quorvel.log во время работы переименовали или перенесли: пришлите файл, в который он "
      "превратился.";
  EXPECT_TRUE(log->ends_with("\n\n" + movedTo + "\n") || log->ends_with("\n\n" + moved + "\n")) << *log;
}

// Logs worth sending are kept by the next run whatever answer they hold
// (a verdict, "nothing changed", the board's greeting); a log of a port
// list is emptied. A -port that carries a line feed and a verdict's words
// starts no line of its own, so the run after keeps no copy of its log.
TEST_F(WindowsLog, EveryAnswerIsKeptAndNoTypedNameForgesOne) {
  struct keepCase {
    const char* name;
    std::string old;
    bool kept;
  };
  const keepCase cases[] = {
      {"nothing changed", "Перебор закончен.\nНичего не поменялось.\n", true},
      {"the board greeted", "ПЛАТА ОТВЕТИЛА: \"hi\"  [68 69]\n", true},
      {"a port list", "Найденные порты:\n  COM3   найден перебором\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::tempDir dir;
    dir.write("quorvel.log", c.old);
    auto r = quorvel({"-list"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.starts_with("(прошлый quorvel.log с записанным ответом сохранён рядом как «quorvel 2"),
              c.kept)
        << r.out;
  }

  support::tempDir dir;
  auto r = quorvel({"-port", "COM9\nЗАПИСАНО: лампа отвечает на [слово] RED"}, dir);
  EXPECT_EQ(r.status, 1) << r.err;
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  for (const auto& line : support::lines(*log)) EXPECT_FALSE(line.starts_with("ЗАПИСАНО")) << line;
  EXPECT_NE(log->find("не удалось открыть COM9\\nЗАПИСАНО: лампа"), npos) << *log;
  r = quorvel({"-list"}, dir);
  EXPECT_EQ(r.out.find("(прошлый quorvel.log"), npos) << r.out;
}

// A write that goes out short (a file-size limit on the Wine process) in the
// middle of the long greeting line: the part written is taken back, and the
// line saying the log is cut ends it; the rest of the run is on the console.
TEST_F(WindowsLog, AShortWriteEndsTheLogAtItsLastWholeLine) {
  Board board({.kind = lampsim::dialect::words, .greeting = std::string(700, 'G')});
  wine().mapCom(5, board.path());
  support::tempDir dir;
  auto whole = quorvel({"-port", "COM5", "-listen", "4", "-pause", "20"}, dir, "26\r\n");
  ASSERT_EQ(whole.status, 0) << whole.err;
  auto full = dir.read("quorvel.log");
  ASSERT_TRUE(full.has_value());
  const auto greeting = full->find("\nПЛАТА ОТВЕТИЛА: ");
  ASSERT_NE(greeting, npos) << *full;

  support::tempDir again;
  support::runSpec how{.args = {"wine", support::besideItsLog(support::quorvelExe(), again.path()), "-port",
                                "COM5", "-listen", "4", "-pause", "20"},
                       .input = "26\r\n",
                       .cwd = again.path(),
                       .env = wine().env(),
                       .timeout = 120s};
  how.fileSizeLimit = static_cast<long long>(greeting + 1 + 1500);
  auto r = support::run(how);
  EXPECT_EQ(r.status, 0) << r.err;
  auto log = again.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  const std::string cutStart = "ЖУРНАЛ НЕПОЛНЫЙ: дальше запись в файл не удалась (";
  ASSERT_TRUE(log->starts_with(full->substr(0, greeting + 1) + cutStart)) << *log;
  EXPECT_TRUE(log->ends_with("), остальное было только на экране.\n")) << *log;
  EXPECT_EQ(support::count(*log, "\n"), support::count(full->substr(0, greeting + 1), "\n") + 1) << *log;
  EXPECT_NE(r.out.find("\n" + redVerdict + "\n"), npos) << r.out;
}

}  // namespace
