// The log file end to end: what becomes of quorvel.log before, during and
// after a run of the built quorvel against the simulated board. A log that
// holds a verdict is kept before it is emptied, a file with another name is
// never written through, a log that vanishes during the run is said to be
// gone, the closing line names the folder the log really lies in, and a
// file-size limit is a full disk rather than a kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board.h"
#include "support.h"
#include "text.h"
#include "texts.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;
using lampsim::dialect;
using lines = std::vector<std::string>;

constexpr auto npos = std::string::npos;

// A short sweep whose answer is row 26, RED: the one verdict the board knows.
support::runSpec sweepRun(const Board& board, const support::tempDir& dir, std::string answer = "26\n") {
  return support::quorvelOn(board.path(), dir, {"-listen", "0", "-pause", "20"}, std::move(answer));
}

const std::string redVerdict = "ЗАПИСАНО: лампа отвечает на [слово] RED → \"RED..\"  [52 45 44 0D 0A]";

// The last line of a log whose write failed, up to the reason.
const std::string cutLineStart = "ЖУРНАЛ НЕПОЛНЫЙ: дальше запись в файл не удалась (";
const std::string cutLineEnd = "), остальное было только на экране.";

// A log cut by a failed write: valid UTF-8, whole LF-ended lines, each a
// line the console showed in the same order; when it ends with the cut
// line, nothing comes after it. Gives the log without its cut line.
std::string checkCutLog(const std::string& log, const std::string& out, bool cutLineExpected) {
  EXPECT_TRUE(text::validUtf8(log));
  EXPECT_TRUE(log.empty() || log.ends_with('\n')) << log;
  std::string before = log;
  auto last = log.rfind('\n', log.size() >= 2 ? log.size() - 2 : 0);
  std::string lastLine = log.substr(last == npos ? 0 : last + 1);
  const bool hasCutLine = lastLine.starts_with(cutLineStart) && lastLine.ends_with(cutLineEnd + "\n");
  EXPECT_EQ(hasCutLine, cutLineExpected) << log;
  if (hasCutLine) before.resize(log.size() - lastLine.size());
  EXPECT_EQ(support::count(log, cutLineStart), hasCutLine ? 1u : 0u) << log;
  EXPECT_TRUE(out.starts_with(before)) << "the log is no copy of the console's lines:\n" << log;
  return before;
}

// Started under a file-size limit (ulimit -f in the shell that starts it,
// SIGXFSZ as the shell leaves it): the log stops at the limit mid-run, cut
// back to its last whole line, and the run goes on to its verdict on the
// console, says the log is incomplete and why, ends normally and gives the
// port back.
TEST(LogFile, AFileSizeLimitIsAFullDiskNotAKill) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto how = sweepRun(board, dir);
  // 1 block of 512 bytes: the limit falls inside the port list or the banner.
  how.args.insert(how.args.begin(), {"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\""});
  auto r = support::run(how);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
  EXPECT_EQ(r.status, 0) << r.err;
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_LE(log->size(), 512u);
  // Whether the cut line fits in what the cut-off line left depends on that
  // line: the two ways are each checked on their own below.
  const bool cutLine = log->find(cutLineStart) != npos;
  checkCutLog(*log, r.out, cutLine);
  EXPECT_NE(r.out.find("\n" + redVerdict + "\n"), npos) << r.out;
  EXPECT_NE(r.out.find("\nВНИМАНИЕ: журнал этого запуска записан не полностью — файл слишком большой\n"),
            npos)
      << r.out;
  EXPECT_TRUE(board.waitForClose(5s));
}

// A board that greets with 700 bytes: its greeting line is about 2.8 KB.
lampsim::config greeter() { return {.kind = dialect::words, .greeting = std::string(700, 'G')}; }

support::runSpec greetedSweep(const Board& board, const support::tempDir& dir) {
  return support::quorvelOn(board.path(), dir, {"-listen", "4", "-pause", "20"}, "26\n");
}

// A write that goes out short in the middle of the long greeting line: the
// part it wrote is taken back, and the cut line, which fits in its place,
// ends the log; nothing of the rest of the run follows it.
TEST(LogFile, AShortWriteEndsTheLogAtItsLastWholeLine) {
  Board board(greeter());
  support::tempDir dir;
  auto whole = support::run(greetedSweep(board, dir));
  ASSERT_EQ(whole.status, 0) << whole.err;
  auto full = dir.read("quorvel.log");
  ASSERT_TRUE(full.has_value());
  const auto greeting = full->find("\nПЛАТА ОТВЕТИЛА: ");
  ASSERT_NE(greeting, npos) << *full;

  // A folder of its own: the first log, which holds a verdict, would be
  // kept by copying it, and that copy can't be made under the limit.
  support::tempDir again;
  auto how = greetedSweep(board, again);
  how.fileSizeLimit = static_cast<long long>(greeting + 1 + 1500);
  auto r = support::run(how);
  EXPECT_EQ(r.status, 0) << r.err;
  auto log = again.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(*log, full->substr(0, greeting + 1) + cutLineStart + "файл слишком большой" + cutLineEnd + "\n");
  EXPECT_NE(r.out.find("\n" + redVerdict + "\n"), npos) << r.out;
}

// A real small disk that fills during the run and gets room again before
// its end: the log holds whole lines up to the failure, then the cut line
// (written at the end, once it fits), and nothing after it.
TEST(LogFile, ADiskFullForAMomentLeavesAWholeLog) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  support::tempDir dir;
  const std::string small = dir.file("small");
  ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "can't mount a tmpfs here: " << std::strerror(errno);
  std::shared_ptr<void> unmount(nullptr, [&](void*) { ::umount2(small.c_str(), MNT_DETACH); });

  // Filled to 4 KiB free.
  struct statvfs fs {};
  ASSERT_EQ(::statvfs(small.c_str(), &fs), 0);
  const std::size_t free = fs.f_bavail * fs.f_frsize;
  ASSERT_GT(free, 8192u);
  {
    std::ofstream filler(small + "/filler", std::ios::binary);
    filler << std::string(free - 4096, 'f');
    ASSERT_TRUE(filler.good());
  }

  Board board(greeter());
  auto how = greetedSweep(board, dir);
  how.cwd = small;
  // By row 20 the log has outgrown 4 KiB: the room comes back then.
  std::atomic<bool> freed = false;
  how.watch = [&](std::string_view out) {
    if (freed || out.find("\n 20. [") == std::string_view::npos) return;
    freed = ::unlink((small + "/filler").c_str()) == 0;
  };
  auto r = support::run(how);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(freed);
  auto log = support::readFile(small + "/quorvel.log");
  ASSERT_TRUE(log.has_value());
  auto before = checkCutLog(*log, r.out, true);
  EXPECT_NE(before.find("\nПЛАТА ОТВЕТИЛА: "), npos) << *log;
  EXPECT_EQ(before.find(" 20. ["), npos) << *log;
  EXPECT_NE(r.out.find("\n" + redVerdict + "\n"), npos) << r.out;
  EXPECT_NE(r.out.find("\nВНИМАНИЕ: журнал этого запуска записан не полностью — "), npos) << r.out;
}

// Manual mode ended at once: the quickest run that has the closing line.
support::runSpec replRun(const Board& board, const support::tempDir& dir) {
  return support::quorvelOn(board.path(), dir, {"-repl"}, ":q\n");
}

// The closing line says where the log really lies: next to the program when
// the program lies in the working folder (as when double-clicked there),
// else in the working folder, named.
TEST(LogFile, TheClosingLineNamesTheFolderTheLogLiesIn) {
  struct place {
    const char* name;
    bool beside;
  };
  for (auto p : {place{"program beside its log", true}, place{"program in another folder", false}}) {
    SCOPED_TRACE(p.name);
    Board board({.kind = dialect::chatty});
    support::tempDir dir;
    auto how = replRun(board, dir);
    if (!p.beside) {
      // The program lies in a folder of its own and is started from dir.
      ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
      ASSERT_EQ(::link(support::quorvelBin().c_str(), dir.file("bin/quorvel").c_str()), 0);
      how.args[0] = dir.file("bin/quorvel");
    }
    auto r = support::run(how);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string closing = p.beside
                                    ? "Готово. Рядом с программой лежит quorvel.log — пришлите его."
                                    : "Готово. quorvel.log лежит в папке " + dir.path() + " — пришлите его.";
    auto log = dir.read("quorvel.log");
    ASSERT_TRUE(log.has_value());
    EXPECT_TRUE(log->ends_with("\n\n" + closing + "\n")) << *log;
    EXPECT_TRUE(r.out.ends_with("\n" + closing + "\n" + support::enterPromptAtEnd)) << r.out;
    EXPECT_EQ(dir.read("bin/quorvel.log"), std::nullopt);
  }
}

// What the run says at its end when its log is not there to send: it could
// not be opened (here: a folder has its name), or it was deleted during the
// run, alone or with its whole folder. No closing line claims a log; the
// warning takes its place, and the run still ends normally.
TEST(LogFile, NoClosingLineClaimsALogThatIsNotThere) {
  struct gone {
    const char* name;
    bool folder;    // quorvel.log is a folder from the start
    bool wholeDir;  // the working folder goes during the run, not just the log
  };
  const std::string notWritten =
      "\nВНИМАНИЕ: журнал этого запуска не записан — это папка, а не файл\n"
      "Если рядом с программой лежит quorvel.log, он от другого запуска: не присылайте его,\n"
      "а перепишите или сфотографируйте то, что на экране.\n";
  const std::string deleted =
      "\nВНИМАНИЕ: журнала этого запуска больше нет — quorvel.log (или его папку) удалили во время работы.\n"
      "Перепишите или сфотографируйте то, что на экране.\n";
  for (auto g : {gone{"not opened", true, false}, gone{"log deleted", false, false},
                 gone{"folder deleted", false, true}}) {
    SCOPED_TRACE(g.name);
    Board board({.kind = dialect::words});
    auto dir = std::make_unique<support::tempDir>();
    const std::string path = dir->path();
    if (g.folder) ASSERT_EQ(::mkdir(dir->file("quorvel.log").c_str(), 0755), 0);
    auto how = sweepRun(board, *dir);
    std::atomic<bool> removed = false;
    if (!g.folder) {
      how.watch = [&](std::string_view out) {
        if (removed || out.find(" СМОТРИТЕ НА ЛАМПУ") == std::string_view::npos) return;
        std::error_code ec;
        if (g.wholeDir) std::filesystem::remove_all(path, ec);
        else std::filesystem::remove(path + "/quorvel.log", ec);
        removed = !ec;
      };
    }
    auto r = support::run(how);
    EXPECT_EQ(r.status, 0) << r.err;
    if (!g.folder) ASSERT_TRUE(removed);
    EXPECT_EQ(r.out.find("Готово."), npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("Этого достаточно, чтобы касса научилась ей управлять.\n" +
                                (g.folder ? notWritten : deleted) + support::enterPromptAtEnd))
        << r.out;
  }
}

// A log with a second name (a hard link) is refused as a symbolic link is:
// emptying it would empty the other file too. Both names keep their content.
TEST(LogFile, AHardLinkedLogIsNotWritten) {
  Board board({.kind = dialect::chatty});
  support::tempDir dir;
  dir.write("precious", "an earlier run\n");
  ASSERT_EQ(::link(dir.file("precious").c_str(), dir.file("quorvel.log").c_str()), 0);
  auto r = support::run(replRun(board, dir));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("(не могу писать quorvel.log: у этого файла есть и другое имя (жёсткая ссылка), "
                        "а по ссылкам я не пишу — веду только на экран)\n"))
      << r.out;
  EXPECT_EQ(dir.read("precious"), "an earlier run\n");
  EXPECT_EQ(dir.read("quorvel.log"), "an earlier run\n");
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const support::tempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets a file's modification time to 2026-12-14 09:08:07 local time.
void stampOld(const std::string& path) {
  struct tm t {};
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 14, t.tm_hour = 9, t.tm_min = 8, t.tm_sec = 7;
  t.tm_isdst = -1;
  timespec times[2] = {{::mktime(&t), 0}, {::mktime(&t), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const std::string keptAs = "quorvel 2026-12-14 09-08-07.log";

// A sweep records its verdict; the next run in the folder (a -list, as the
// guide suggests) keeps that log under a name of its own before it empties
// quorvel.log, and says so. The kept copy is the old log byte for byte.
TEST(LogFile, TheNextRunKeepsALogThatHoldsAVerdict) {
  Board board({.kind = dialect::words});
  support::tempDir dir;
  auto r = support::run(sweepRun(board, dir));
  ASSERT_EQ(r.status, 0) << r.err;
  auto recorded = dir.read("quorvel.log");
  ASSERT_TRUE(recorded.has_value());
  ASSERT_NE(recorded->find("\n" + redVerdict + "\n"), npos);
  stampOld(dir.file("quorvel.log"));

  support::runSpec list;
  list.args = {support::quorvelBin(), "-list"};
  list.cwd = dir.path();
  r = support::run(list);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("(прошлый quorvel.log с записанным ответом сохранён рядом как «" + keptAs + "»)\n"))
      << r.out;
  EXPECT_EQ(dir.read(keptAs), recorded);
  auto now = dir.read("quorvel.log");
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->find("ЗАПИСАНО"), npos);
  EXPECT_EQ(r.out, "(прошлый quorvel.log с записанным ответом сохранён рядом как «" + keptAs + "»)\n" + *now +
                       support::enterPromptAtEnd);
}

// Which old logs are kept, under which name, and what is never lost: a log
// without a verdict is emptied as ever; a name already taken is never
// written over; a log that can't be kept is not emptied at all.
TEST(LogFile, WhichOldLogsAreKeptAndUnderWhatName) {
  const std::string noted = "(прошлый quorvel.log с записанным ответом сохранён рядом как «";
  struct keepCase {
    const char* name;
    std::string old;                    // the old quorvel.log
    std::vector<std::string> occupied;  // names taken before the run
    std::string keptAs;                 // "" when nothing is to be kept
    bool emptied;
  };
  const std::string ownWords =
      "Перебор закончен. На каком номере поменялся свет?\nЗАПИСАНО (своими словами): мигнула\n";
  std::vector<std::string> allTaken = {keptAs};
  for (int i = 2; i <= 100; ++i)
    allTaken.push_back("quorvel 2026-12-14 09-08-07 (" + std::to_string(i) + ").log");
  const std::vector<keepCase> cases = {
      {"own words", ownWords, {}, keptAs, true},
      {"verdict without a line end", "x\n" + redVerdict, {}, keptAs, true},
      {"nothing changed", "Перебор закончен.\nНичего не поменялось.\n", {}, keptAs, true},
      {"the board greeted", "Слушаю 6 секунд.\nПЛАТА ОТВЕТИЛА: \"hi\"  [68 69]\n", {}, keptAs, true},
      {"the word inside a line", "Ответ: ЗАПИСАНО\n  ЗАПИСАНО\n", {}, "", true},
      {"no answer, nothing recorded, a greeting quoted",
       "Ответа нет: ввод закончился, на вопрос никто не ответил.\nНЕ ЗАПИСАНО: команда 26 не ушла в "
       "порт\n← ПЛАТА ОТВЕТИЛА\n Ничего не поменялось.\n",
       {},
       "",
       true},
      {"a port list only", "Найденные порты:\n  COM3   \\Device\\Serial2\n", {}, "", true},
      {"empty", "", {}, "", true},
      {"its name taken", ownWords, {keptAs}, "quorvel 2026-12-14 09-08-07 (2).log", true},
      {"every name taken", ownWords, allTaken, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::tempDir dir;
    dir.write("quorvel.log", c.old);
    ASSERT_NO_FATAL_FAILURE(stampOld(dir.file("quorvel.log")));
    for (const auto& n : c.occupied) dir.write(n, "someone else's\n");

    support::runSpec list;
    list.args = {support::quorvelBin(), "-list"};
    list.cwd = dir.path();
    auto r = support::run(list);
    EXPECT_EQ(r.status, 0) << r.err;

    auto expected = c.occupied;
    expected.push_back("quorvel.log");
    if (!c.keptAs.empty()) expected.push_back(c.keptAs);
    std::sort(expected.begin(), expected.end());
    auto names = namesIn(dir);
    std::erase(names, "quorvel");  // the program itself, beside its log
    EXPECT_EQ(names, expected);
    for (const auto& n : c.occupied) EXPECT_EQ(dir.read(n), "someone else's\n") << n;
    if (!c.keptAs.empty()) {
      EXPECT_EQ(dir.read(c.keptAs), c.old);
      EXPECT_TRUE(r.out.starts_with(noted + c.keptAs + "»)\n")) << r.out;
    } else {
      EXPECT_EQ(r.out.find(noted), npos) << r.out;
    }
    if (c.emptied) {
      EXPECT_EQ(r.out.find("(не могу писать"), npos) << r.out;
      EXPECT_NE(dir.read("quorvel.log"), c.old);
    } else {
      EXPECT_EQ(dir.read("quorvel.log"), c.old);
      EXPECT_TRUE(
          r.out.starts_with("(не могу писать quorvel.log: в нём записанный ответ прошлого запуска, а "
                            "сохранить его копию не вышло: все имена для копии уже заняты — веду только "
                            "на экран)\n"))
          << r.out;
      // The old log left whole is the one to send: never called another
      // run's, not to be sent.
      EXPECT_NE(r.out.find("\nquorvel.log рядом с программой — от прошлого запуска, и в нём его ответ: "
                           "обязательно пришлите его.\n"),
                npos)
          << r.out;
      EXPECT_EQ(r.out.find("не присылайте"), npos) << r.out;
    }
  }
}

// A -port that carries a line feed and a verdict's words: the log shows it
// on the line it belongs to, no line starts "ЗАПИСАНО", and the next run
// keeps no copy of that log as if it held a verdict.
TEST(LogFile, APortNameStartsNoLineOfItsOwn) {
  support::tempDir dir;
  const std::string port = "COM9\nЗАПИСАНО: лампа отвечает на [слово] RED → \"RED..\"  [52 45 44 0D 0A]";
  support::runSpec how;
  how.args = {support::quorvelBin(), "-port", port};
  how.cwd = dir.path();
  auto r = support::run(how);
  EXPECT_EQ(r.status, 1) << r.err;
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_TRUE(text::validUtf8(*log));
  for (const auto& line : support::lines(*log)) EXPECT_FALSE(line.starts_with("ЗАПИСАНО")) << line;
  EXPECT_NE(log->find("не удалось открыть COM9\\nЗАПИСАНО: лампа"), npos) << *log;

  support::runSpec list;
  list.args = {support::quorvelBin(), "-list"};
  list.cwd = dir.path();
  r = support::run(list);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("(прошлый quorvel.log"), npos) << r.out;
}

// Folder names from outside in the closing line: bytes that are no UTF-8
// and a line feed are shown as outside text is, and the log stays UTF-8.
TEST(LogFile, AFolderNameInTheClosingLineIsShownSafely) {
  struct folder {
    std::string name, shown;
  };
  for (const auto& f :
       {folder{"касса \xff\xfe", "касса \uFFFD\uFFFD"}, folder{"к\nЗАПИСАНО: x", "к\\nЗАПИСАНО: x"}}) {
    SCOPED_TRACE(f.shown);
    Board board({.kind = dialect::chatty});
    support::tempDir dir;
    ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
    ASSERT_EQ(::link(support::quorvelBin().c_str(), dir.file("bin/quorvel").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file(f.name).c_str(), 0755), 0);
    auto how = replRun(board, dir);
    how.args[0] = dir.file("bin/quorvel");
    how.cwd = dir.file(f.name);
    auto r = support::run(how);
    EXPECT_EQ(r.status, 0) << r.err;
    auto log = support::readFile(dir.file(f.name + "/quorvel.log"));
    ASSERT_TRUE(log.has_value());
    EXPECT_TRUE(text::validUtf8(*log)) << *log;
    EXPECT_TRUE(log->ends_with("\n\nГотово. quorvel.log лежит в папке " + dir.path() + "/" + f.shown +
                               " — пришлите его.\n"))
        << *log;
  }
}

// Deeper than PATH_MAX: the working folder has no path the program can ask
// for. The closing line says the log is in the run's working folder rather
// than next to the program, which lies elsewhere.
TEST(LogFile, AFolderTooDeepToNameIsSaidSo) {
  Board board({.kind = dialect::chatty});
  support::tempDir dir;
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  ASSERT_EQ(::link(support::quorvelBin().c_str(), dir.file("bin/quorvel").c_str()), 0);
  // 20 folders of 250 characters each, made one inside the other.
  const std::string part(250, 'd');
  constexpr int depth = 20;
  std::vector<int> fds = {::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(fds.back(), part.c_str(), 0755), 0) << std::strerror(errno);
    int fd = ::openat(fds.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
  }
  // Everything made here is taken away again: tempDir can't reach so deep.
  std::shared_ptr<void> cleanUp(nullptr, [&](void*) {
    ::unlinkat(fds.back(), "quorvel.log", 0);
    for (int i = depth; i > 0; --i) {
      ::close(fds[i]);
      ::unlinkat(fds[i - 1], part.c_str(), AT_REMOVEDIR);
    }
    ::close(fds[0]);
  });

  auto how = replRun(board, dir);
  how.args[0] = dir.file("bin/quorvel");
  // The kernel's name for the open folder leads there whatever its depth.
  how.cwd = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fds.back());
  auto r = support::run(how);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string closing =
      "Готово. quorvel.log лежит в рабочей папке этого запуска (её путь слишком длинный, чтобы его назвать) "
      "— пришлите его.";
  EXPECT_TRUE(r.out.ends_with("\n" + closing + "\n" + support::enterPromptAtEnd)) << r.out;
  char buf[8192];
  int log = ::openat(fds.back(), "quorvel.log", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(log, 0);
  ssize_t n = ::read(log, buf, sizeof buf);
  ::close(log);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(std::string(buf, static_cast<std::size_t>(n)).ends_with("\n\n" + closing + "\n"));
}

// quorvel.log renamed or moved while the sweep runs: the closing line names
// where the log is now, not the name it no longer has; a new file under the
// old name is not the log.
TEST(LogFile, ALogMovedDuringTheRunIsFoundWhereItWent) {
  struct move {
    const char* name;
    std::string to;         // where the log goes, under the working folder
    bool newFileUnderName;  // someone makes a new quorvel.log after
  };
  for (const auto& m :
       {move{"renamed", "old.log", false}, move{"moved to a folder", "sub/quorvel.log", false},
        move{"replaced", "was.log", true}}) {
    SCOPED_TRACE(m.name);
    Board board({.kind = dialect::words});
    support::tempDir dir;
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    auto how = sweepRun(board, dir);
    std::atomic<bool> moved = false;
    how.watch = [&](std::string_view out) {
      if (moved || out.find(" СМОТРИТЕ НА ЛАМПУ") == std::string_view::npos) return;
      moved = ::rename(dir.file("quorvel.log").c_str(), dir.file(m.to).c_str()) == 0;
      if (m.newFileUnderName) dir.write("quorvel.log", "someone else's\n");
    };
    auto r = support::run(how);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(moved);
    const std::string closing =
        "Готово. quorvel.log во время работы переименовали или перенесли: журнал "
        "этого запуска — " +
        dir.file(m.to) + ", пришлите его.";
    auto log = dir.read(m.to);
    ASSERT_TRUE(log.has_value());
    EXPECT_NE(log->find("\n" + redVerdict + "\n"), npos) << *log;
    EXPECT_TRUE(log->ends_with("\n\n" + closing + "\n")) << *log;
    EXPECT_TRUE(r.out.ends_with("\n" + closing + "\n" + support::enterPromptAtEnd)) << r.out;
    if (m.newFileUnderName) EXPECT_EQ(dir.read("quorvel.log"), "someone else's\n");
  }
}

}  // namespace
