// The shipped 32-bit quorvel-report.exe in the guest, over a folder of logs
// the shipped quorvel.exe wrote there, under Cyrillic file and folder names.
// The native quorvel-report reads the same folder: the two must say the same,
// but for the Windows path separator.
#include <gtest/gtest.h>

#include <filesystem>

#include "board.h"
#include "guest.h"
#include "record_names.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using lampsim::Board;
using report::ending;

// Turns every backslash into a slash, so the exe's Windows paths (such as "логи\касса
// 5\quorvel.log") can be compared with the native report's.
std::string withSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

TEST(ShippedReport, ReadsTheLogsTheShippedExeWrote) {
  auto& vm = win32vm::shared();
  ASSERT_TRUE(std::filesystem::exists(win32vm::reportExe32())) << "build the windows preset first";
  ASSERT_TRUE(vm.ok()) << vm.problem();
  support::tempDir dir;
  std::filesystem::create_directories(dir.file("логи/касса 5"));
  // Runs the exe in a fresh folder, copies its quorvel.log to "логи/" + name (a name with "касса
  // 5/" lands in the subfolder made above) and parses it here, so each run's ending is known
  // before the report reads the folder. A missing log is stored and parsed as empty.
  auto runIn = [&](const std::string& name, std::vector<std::string> args, const std::string& input,
                   const win32vm::wiring& ports) {
    support::tempDir work;
    args.insert(args.begin(), win32vm::quorvelExe32());
    vm.run(args, work.path(), ports, input);
    auto log = work.read("quorvel.log");
    EXPECT_TRUE(log) << name;
    dir.write("логи/" + name, log.value_or(""));
    return report::readLog(name, log.value_or(""));
  };

  Board board({.kind = lampsim::dialect::words});
  // The map holds only the adapter at COM5, so the first run, given no -port, takes it and logs
  // its device name.
  ASSERT_TRUE(vm.clearSerialMap());
  ASSERT_TRUE(vm.addSerialValue("\\Device\\CH340Ser0", "COM5"));
  auto chosen = runIn("касса 5/quorvel.log", {"-listen", "0", "-pause", "20"}, "26\n", {{5, board.path()}});
  auto sent = runIn("quorvel (2).log", {"-port", "COM5", "-send", "RED\\r\\n"}, "\n", {{5, board.path()}});
  // No wiring for this run, so opening COM5 fails and the log gets an open error.
  auto failed = runIn("quorvel (3).log", {"-port", "COM5"}, "\n", {});
  // Emptied, with nothing wired next, so the last run finds no port.
  ASSERT_TRUE(vm.clearSerialMap());
  auto none = runIn("нет порта.log", {}, "\n", {});

  EXPECT_EQ(chosen.end, ending::sweep);
  EXPECT_EQ(chosen.port, "COM5");
  EXPECT_TRUE(chosen.chosen);
  EXPECT_EQ(chosen.portDetail, "\\Device\\CH340Ser0");
  ASSERT_TRUE(chosen.verdict);
  EXPECT_EQ(chosen.verdict->number, 26u);
  EXPECT_EQ(sent.end, ending::send);
  EXPECT_EQ(failed.end, ending::openFailed);
  EXPECT_FALSE(failed.openError.empty());
  EXPECT_EQ(none.end, ending::noPort);

  // The report run in the guest reads the same folder as the native one below.
  auto r = vm.run({win32vm::reportExe32(), "-csv", "отчёт.csv", "логи"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  auto csv = dir.read("отчёт.csv");
  ASSERT_TRUE(csv);
  EXPECT_TRUE(csv->starts_with("\xEF\xBB\xBF"));
  EXPECT_NE(csv->find("логи\\касса 5\\quorvel.log;"), std::string::npos) << *csv;

  auto native = support::run({.args = {QUORVEL_REPORT_BIN, "-csv", "native.csv", "логи"}, .cwd = dir.path()});
  EXPECT_EQ(native.status, 0) << native.err;
  // Only the separators may differ between the two reports.
  EXPECT_EQ(withSlashes(r.out), native.out);
  EXPECT_EQ(withSlashes(*csv), withSlashes(dir.read("native.csv").value_or("")));
}

}  // namespace
