// The program's own terminal (a serial console on /dev/ttyS0, here a
// pseudo-terminal made this process's standard input) is no lamp's port:
// the probe does not find it and the automatic choice does not take it,
// although the system's list shows it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "discovery.h"
#include "run_log.h"
#include "serial.h"
#include "support.h"

namespace {

// A pseudo-terminal put on standard input for the test's length, as the
// terminal the program is run from.
class ownTerminal {
 public:
  ownTerminal() {
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    path_ = name;
    savedIn_ = ::dup(STDIN_FILENO);
    ::dup2(slave_, STDIN_FILENO);
  }
  ~ownTerminal() {
    if (savedIn_ >= 0) ::dup2(savedIn_, STDIN_FILENO), ::close(savedIn_);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1, slave_ = -1, savedIn_ = -1;
  std::string path_;
};

std::vector<serial::Port> listOf(std::vector<std::pair<std::string, std::string>> entries) {
  std::vector<serial::Port> ports;
  for (auto& [name, detail] : entries) ports.emplace_back(name, detail);
  return ports;
}

TEST(OwnTerminal, IsNeitherProbedNorChosen) {
  ownTerminal own;
  ASSERT_FALSE(own.path().empty());
  lampsim::Board board({.kind = lampsim::dialect::words});

  EXPECT_TRUE(serial::IsOwnTerminal(own.path()));
  EXPECT_FALSE(serial::IsOwnTerminal(board.path()));
  auto probed = serial::ProbeOpen(own.path());
  ASSERT_FALSE(probed.has_value());
  EXPECT_EQ(probed.error().Message(), "это терминал, в котором работает сама программа, а не порт лампы");
  EXPECT_TRUE(serial::ProbeOpen(board.path()).has_value());

  struct choice {
    const char* what;
    std::vector<std::pair<std::string, std::string>> listed;
    std::optional<std::string> chosen;
  };
  // The own terminal's detail names an adapter, and it comes last: either
  // alone would make it the choice.
  const std::vector<choice> choices = {
      {"beside a lamp's port", {{board.path(), "pl2303"}, {own.path(), "ch341-uart"}}, board.path()},
      {"alone", {{own.path(), "ch341-uart"}}, std::nullopt},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(c.what);
    support::tempDir dir;
    {
      quorvel::logger log = quorvel::newLog(dir.file("quorvel.log"));
      auto chosen = quorvel::portListStage(log, false, "", listOf(c.listed), [] { return listOf({}); });
      EXPECT_EQ(chosen, c.chosen);
      log.Close();
    }
    auto log = dir.read("quorvel.log").value_or("");
    EXPECT_NE(log.find("  " + own.path() + " ch341-uart\n"), std::string::npos) << "not listed:\n" << log;
    if (!c.chosen)
      EXPECT_TRUE(log.ends_with("\nНечего пробовать. Укажите порт руками:  quorvel.exe -port COM7\n")) << log;
  }
}

}  // namespace
