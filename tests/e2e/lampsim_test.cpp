// The lampsim command as a person starts it: --link puts a symbolic link to
// the board's pseudo-terminal where the demo and the guide's readers look for
// the port, and never destroys anything but such a link.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "support.h"

namespace {

using namespace std::chrono_literals;

std::optional<std::string> linkTarget(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

// What stands at the link's path before lampsim starts, and whether lampsim
// may put its link there.
struct linkCase {
  const char* name;
  std::function<void(const support::tempDir& dir, const std::string& path)> lay;
  bool replaced;
  std::string refusal;  // the end of lampsim's message when it refuses
};

TEST(Lampsim, LinkReplacesOnlyASymbolicLink) {
  const std::string notALink = "; --link заменяет только символическую ссылку\n";
  const std::vector<linkCase> cases = {
      {"nothing there", [](auto&, auto&) {}, true, ""},
      {"a symbolic link to a file",
       [](const support::tempDir& dir, const std::string& path) {
         dir.write("other", "kept\n");
         ASSERT_EQ(::symlink("other", path.c_str()), 0);
       },
       true, ""},
      {"a symbolic link to nothing",
       [](auto&, const std::string& path) { ASSERT_EQ(::symlink("nowhere", path.c_str()), 0); }, true, ""},
      {"a file", [](const support::tempDir& dir, auto&) { dir.write("lamp", "kept\n"); }, false,
       "там уже лежит не ссылка, а файл" + notALink},
      {"a folder", [](auto&, const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }, false,
       "там уже лежит не ссылка, а папка" + notALink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::tempDir dir;
    const std::string path = dir.file("lamp");
    ASSERT_NO_FATAL_FAILURE(c.lay(dir, path));

    support::runSpec how;
    how.args = {support::lampsimBin(), "--link", path};
    how.closeInput = false;
    how.timeout = 30s;
    // Once the board says where it is, the link is looked at and the board stopped.
    how.signalAt = "; лампа не горит\n";
    how.signal = SIGTERM;
    std::optional<std::string> whileRunning;
    std::atomic<bool> looked = false;
    how.watch = [&](std::string_view out) {
      if (!looked && out.find(how.signalAt) != std::string_view::npos) {
        whileRunning = linkTarget(path);
        looked = true;
      }
    };
    auto r = support::run(how);
    EXPECT_FALSE(r.timedOut);

    struct stat st {};
    if (c.replaced) {
      EXPECT_EQ(r.status, 0) << r.err;
      auto pty = support::lines(r.out);
      ASSERT_FALSE(pty.empty());
      EXPECT_TRUE(pty[0].starts_with("/dev/pts/")) << r.out;
      EXPECT_EQ(whileRunning, pty[0]);
      EXPECT_NE(::lstat(path.c_str(), &st), 0) << "the link outlived the board";
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "lampsim: не могу сделать ссылку " + path + ": " + c.refusal);
      ASSERT_EQ(::lstat(path.c_str(), &st), 0) << "removed";
      EXPECT_FALSE(S_ISLNK(st.st_mode));
    }
    if (dir.read("other")) EXPECT_EQ(dir.read("other"), "kept\n");
    if (S_ISREG(st.st_mode)) EXPECT_EQ(dir.read("lamp"), "kept\n");
  }
}

}  // namespace
