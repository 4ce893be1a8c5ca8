// The run log's file: the values a line carries shown as outside text, and
// a write that fails ending the log at its last whole line with the line
// that says so.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <optional>
#include <string>

#include "render.h"
#include "run_log.h"
#include "support.h"

namespace {

// Every text value a line carries is shown as the technician's own words
// are; the format, numbers and quote's rendering stay as they are.
TEST(Logger, ValuesFromOutsideCanNotStartALineOfTheirOwn) {
  support::tempDir dir;
  {
    quorvel::logger log = quorvel::newLog(dir.file("quorvel.log"));
    log.Printf("Открыт %s на %d бод.", std::string("COM9\nЗАПИСАНО: x\x1b[2J\xff"), 9600);
    log.Printf("%s", quorvel::quote(text::Bytes{'R', '\\', '"', '\n'}));
    log.Printf("папка %s", "/tmp/\xd0\x9a\xd0\xb0\xd1\x81\xd1\x81\xd0\xb0 \xfe");
    log.Close();
  }
  EXPECT_EQ(dir.read("quorvel.log"),
            "Открыт COM9\\nЗАПИСАНО: x\\x1B[2J\uFFFD на 9600 бод.\n"
            "\"R\\\\\\\".\"  [52 5C 22 0A]\n"
            "папка /tmp/Касса \uFFFD\n");
}

// A logger handed on (newLog's result moved into place) takes the file with
// it: the one it came from, gone first, closes nothing, and every line
// reaches the file.
TEST(Logger, AMovedLoggerTakesItsFileAlong) {
  support::tempDir dir;
  std::optional<quorvel::logger> first;
  first.emplace(quorvel::newLog(dir.file("quorvel.log")));
  first->Printf("one");
  quorvel::logger second(std::move(*first));
  first.reset();
  second.Printf("two");
  second.Close();
  EXPECT_EQ(dir.read("quorvel.log"), "one\ntwo\n");
}

// The test process's own file-size limit (writes past it fail with EFBIG,
// SIGXFSZ ignored), put back when the case ends.
class sizeLimit {
 public:
  explicit sizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &was_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    set(bytes);
  }
  void set(rlim_t bytes) {
    rlimit l = was_;
    l.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  ~sizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &was_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit was_{};
  sighandler_t oldHandler_;
};

// A line that goes out short is taken back; the log then ends with the cut
// line, at once when it fits, else at the end of the run, once room is
// back; nothing written after the failure reaches the file.
TEST(Logger, AFailedWriteEndsTheLogAtItsLastWholeLine) {
  const std::string whole = "первая строка\nвторая строка\n";  // 50 bytes
  const std::string cutLine = "ЖУРНАЛ НЕПОЛНЫЙ (файл слишком большой)\n";
  struct failCase {
    const char* name;
    rlim_t limit;        // falls inside the third line
    std::string third;   // the line that fails
    bool fitsAtFailure;  // the cut line fits in what the third line got
  };
  const failCase cases[] = {
      {"a long line cut: the cut line fits in its place", 200, std::string(300, 'x'), true},
      {"a short line cut: the cut line waits for the end", 60, "третья строка", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::tempDir dir;
    {
      sizeLimit limit(c.limit);
      quorvel::logger log = quorvel::newLog(dir.file("quorvel.log"), {}, "ЖУРНАЛ НЕПОЛНЫЙ (%v)");
      log.Printf("первая строка");
      log.Printf("вторая строка");
      log.Printf("%s", c.third);
      log.Printf("после сбоя");
      EXPECT_EQ(dir.read("quorvel.log"), c.fitsAtFailure ? whole + cutLine : whole);
      limit.set(RLIM_INFINITY);
      log.Printf("место снова есть");
      log.warnIfIncomplete();
      log.Close();
    }
    EXPECT_EQ(dir.read("quorvel.log"), whole + cutLine);
  }
}

}  // namespace
