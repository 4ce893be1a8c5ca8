// The port-list stage and the choice of the lamp's port: the lines it
// prints (read back from a real run log) for a given system list and probe.
#include "discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "listing.h"
#include "logtexts.h"
#include "run_log.h"
#include "support.h"

namespace {

using namespace std::string_literals;
using entries = std::vector<std::pair<std::string, std::string>>;  // name, detail

// Builds serial::Port values from the name and detail pairs, keeping the pairs' order. Order
// matters here: guess takes the first likely adapter in the list and otherwise falls back to the
// last entry.
std::vector<serial::Port> portsOf(const entries& list) {
  std::vector<serial::Port> ports;
  for (const auto& [name, detail] : list) ports.emplace_back(name, detail);
  return ports;
}

// The rows show how guess chooses. It takes the first port whose detail names a likely adapter
// (CH340 in either case, vcp, usbser, ch341, Arduino, ch341-uart). Failing that, it takes the last
// port. With COM3, COM5 and COM12 all probed, the result is COM12 because it is last, not because
// of its number.
TEST(Guess, FirstLikelyAdapterElseLast) {
  struct row {
    const char* what;
    entries ports;
    std::string chosen;
  };
  const std::vector<row> rows = {
      {"CH340 in capitals, second port",
       {{"COM1", "\\Device\\Serial0"}, {"COM4", "\\Device\\CH340SER0"}},
       "COM4"},
      {"vcp before ch340: the order of the list decides",
       {{"COM3", "\\Device\\VCP0"}, {"COM4", "\\Device\\ch340ser0"}},
       "COM3"},
      {"none matching: the last",
       {{"COM1", "\\Device\\Serial0"}, {"COM2", "\\Device\\Serial1"}, {"COM6", "\\Device\\BthModem0"}},
       "COM6"},
      {"probed ports: the highest number",
       {{"COM3", "найден перебором"}, {"COM5", "найден перебором"}, {"COM12", "найден перебором"}},
       "COM12"},
      {"ch341 after usbser", {{"COM7", "\\Device\\USBSER000"}, {"COM8", "\\Device\\CH341SER0"}}, "COM7"},
      {"Arduino anywhere in the detail",
       {{"COM2", "x"}, {"COM9", "\\Device\\ArduinoUno"}, {"COM3", "y"}},
       "COM9"},
      {"a Linux detail with ch341-uart",
       {{"/dev/ttyS0", "serial"},
        {"/dev/ttyUSB0", "ch341-uart, USB 1a86:7523, USB Serial"},
        {"/dev/ttyUSB1", "ftdi_sio"}},
       "/dev/ttyUSB0"},
      {"one port", {{"COM1", ""}}, "COM1"},
  };
  // Each row's what goes into the failure message, so a mismatch names the case it came from.
  for (const auto& r : rows) EXPECT_EQ(quorvel::guess(portsOf(r.ports)), r.chosen) << r.what;
}

// The stage's fixed lines, the program's own: what is checked here is which
// of them come, in which order, around the lines that carry values.
const std::vector<std::string> nothingFound(quorvel::texts::noPorts.begin(), quorvel::texts::noPorts.end());
// These fixed lines are taken from the program's own texts. The rows check where they fall among
// the lines that carry values, not their wording.
const std::string emptyRegistry(quorvel::texts::registryEmpty);
using support::joined;

// One row per way through the stage; long because the table is the test.
TEST(PortListStage, LinesAndOutcome) {
  // listOnly stands for -list and port is the -port text, which is handed over as typed. When
  // listed is empty, the stage gets registryError(5) instead of a list. probed is what the probe
  // callback returns, lines are the log's expected lines, and chosen is the stage's expected
  // result.
  struct row {
    const char* what;
    bool listOnly;
    std::string port;
    std::optional<entries> listed;  // nothing: the registry can't be read
    entries probed;
    std::vector<std::string> lines;
    std::optional<std::string> chosen;
  };
  // In the rows with names from outside, a newline is shown as \n, ESC as \x1B and a stray 0xFF
  // byte as U+FFFD. The chosen value that comes back keeps the raw bytes, as in the row where
  // "COM4\nЗАПИСАНО" is returned unchanged.
  const std::vector<row> rows = {
      {"registry unreadable, COM3 and COM5 probed",
       false,
       "",
       std::nullopt,
       {{"COM3", "найден перебором"}, {"COM5", "найден перебором"}},
       {"список портов из реестра не прочитался: порты в реестре не читаются (код 5)", emptyRegistry,
        "Найденные порты:", "  COM3   найден перебором", "  COM5   найден перебором", "",
        "Беру COM5. Если это не лампа, запустите с -port COM<номер>."},
       "COM5"},
      {"-list with no port anywhere",
       true,
       "",
       entries{},
       {},
       joined({{emptyRegistry}, nothingFound}),
       std::nullopt},
      {"-list with ports: no choice",
       true,
       "",
       entries{{"COM4", "\\Device\\CH341SER0"}},
       {},
       {"Найденные порты:", "  COM4   \\Device\\CH341SER0"},
       std::nullopt},
      {"no port anywhere and none given",
       false,
       "",
       entries{},
       {},
       joined({{emptyRegistry},
               nothingFound,
               {"", "Нечего пробовать. Укажите порт руками:  quorvel.exe -port COM7"}}),
       std::nullopt},
      {"-port with no port anywhere is still tried",
       false,
       "COM9",
       entries{},
       {},
       joined({{emptyRegistry}, nothingFound}),
       "COM9"},
      {"-port given while ports are listed: no choice, the name unchanged",
       false,
       "com42 ",
       entries{{"COM1", "\\Device\\Serial0"}, {"COM4", "\\Device\\CH340SER0"}},
       {{"COM7", "найден перебором"}},
       {"Найденные порты:", "  COM1   \\Device\\Serial0", "  COM4   \\Device\\CH340SER0"},
       "com42 "},
      {"padding in code points; long names whole",
       false,
       "",
       entries{
           {"COM10", "\\Device\\Serial9"}, {"ПОРТ1", "д"}, {"/dev/ttyUSB0", "ch341-uart"}, {"COM100", "x"}},
       {},
       {"Найденные порты:", "  COM10  \\Device\\Serial9", "  ПОРТ1  д", "  /dev/ttyUSB0 ch341-uart",
        "  COM100 x", "", "Беру /dev/ttyUSB0. Если это не лампа, запустите с -port COM<номер>."},
       "/dev/ttyUSB0"},
      {"names and details from outside shown as the technician's own words: no line of their own",
       false,
       "COM9\nЗАПИСАНО: лампа отвечает на [слово] RED",
       entries{{"COM3\x1b[2J", "USB\r\nЗАПИСАНО: x\xff"}},
       {},
       {"Найденные порты:", "  COM3\\x1B[2J USB\\r\\nЗАПИСАНО: x\uFFFD"},
       "COM9\nЗАПИСАНО: лампа отвечает на [слово] RED"},
      {"a chosen name from outside shown the same way",
       false,
       "",
       entries{{"COM4\nЗАПИСАНО", "ch340"}},
       {},
       {"Найденные порты:", "  COM4\\nЗАПИСАНО ch340", "",
        "Беру COM4\\nЗАПИСАНО. Если это не лампа, запустите с -port COM<номер>."},
       "COM4\nЗАПИСАНО"},
      {"a percent sign in a detail is printed as is",
       false,
       "",
       entries{{"COM1", "100% %s"}},
       {},
       {"Найденные порты:", "  COM1   100% %s", "",
        "Беру COM1. Если это не лампа, запустите с -port COM<номер>."},
       "COM1"},
  };

  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row gets a fresh temporary directory, so no log lines carry over from one case to the
    // next.
    support::tempDir dir;
    int probes = 0;
    std::optional<std::string> chosen;
    {
      quorvel::logger log = quorvel::newLog(dir.file("quorvel.log"));
      // An unreadable list becomes registryError(5). Its message, "порты в реестре не читаются
      // (код 5)", is the text the first row expects after the colon of its first line.
      std::expected<std::vector<serial::Port>, serial::Error> listed =
          r.listed ? std::expected<std::vector<serial::Port>, serial::Error>(portsOf(*r.listed))
                   : std::unexpected(serial::registryError(5));
      // The probe callback counts its calls. The check below uses that count to prove the probe
      // ran once for an empty or unreadable list and never otherwise.
      chosen = quorvel::portListStage(log, r.listOnly, r.port, std::move(listed), [&] {
        ++probes;
        return portsOf(r.probed);
      });
      // The log is closed before the file is read, so every line the stage printed is compared.
      log.Close();
    }
    auto text = dir.read("quorvel.log");
    // ASSERT ends this row when the log is missing, rather than comparing against nothing.
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(support::lines(*text), r.lines);
    EXPECT_EQ(chosen, r.chosen);
    // The probe runs exactly when the system's list is empty or unreadable.
    EXPECT_EQ(probes, !r.listed || r.listed->empty() ? 1 : 0);
  }
}

// The descriptors open in this process, by number.
std::vector<std::string> openDescriptors() {
  // Lists /proc/self/fd, so this works only where that folder exists. The names are sorted so two
  // snapshots compare equal whatever order the folder is read in.
  std::vector<std::string> fds;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
    fds.push_back(e.path().filename());
  std::sort(fds.begin(), fds.end());
  return fds;
}

// Knocking on COM1..COM32 opens each port there is and closes it again.
TEST(Knock, LeavesNoDescriptorOpen) {
  // The snapshot is taken before knock runs. Equal snapshots afterwards mean every port knock
  // opened was closed again. The count of ports found only shows up in a failure message.
  auto before = openDescriptors();
  auto found = quorvel::knock();
  EXPECT_EQ(openDescriptors(), before) << found.size() << " ports found";
}

// This build's -list, on a machine whose kernel shows no port and one whose
// list can't be read: no line speaks of a registry, which Linux has not.
TEST(PortListStage, ThisBuildSpeaksOfNoRegistry) {
  // Covers both an empty list and an unreadable one. The probe returns nothing, so each case goes
  // through the no-ports lines with -list set.
  for (bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "empty list" : "unreadable list");
    support::tempDir dir;
    {
      quorvel::logger log = quorvel::newLog(dir.file("quorvel.log"));
      std::expected<std::vector<serial::Port>, serial::Error> listed =
          readable ? std::expected<std::vector<serial::Port>, serial::Error>(std::vector<serial::Port>{})
                   : std::unexpected(serial::Error::Text("x"));
      // The last argument is this build's own list source, quorvel::portListSource(). It decides
      // how the stage words its lines about where the list came from.
      quorvel::portListStage(
          log, true, "", std::move(listed), [] { return std::vector<serial::Port>{}; },
          quorvel::portListSource());
      log.Close();
    }
    auto text = dir.read("quorvel.log").value_or("");
    // Checks that the log has text. Without this, a missing or empty log would pass both counts
    // below with zero.
    ASSERT_FALSE(text.empty());
    // Both capitalizations are counted, since the word can open a sentence as well as appear
    // inside one.
    EXPECT_EQ(support::count(text, "реестр"), 0u) << text;
    EXPECT_EQ(support::count(text, "Реестр"), 0u) << text;
  }
}

// Where the list comes from the kernel, neither line speaks of a registry.
TEST(PortListStage, KernelListInItsOwnWords) {
  support::tempDir dir;
  {
    quorvel::logger log = quorvel::newLog(dir.file("quorvel.log"));
    // Passes texts::sysfsList as the source, together with an error in the kernel's own words.
    // Because the list can't be read, the stage announces the COM1…COM32 probe and then chooses
    // the only probed port.
    auto chosen = quorvel::portListStage(
        log, false, "", std::unexpected(serial::Error::Text("папка /sys/class/tty не читается")),
        [] {
          return portsOf({{"COM2", "найден перебором"}});
        },
        quorvel::texts::sysfsList);
    // The result is checked inside the scope, while the logger is still open. Close comes after
    // it, and the file is read only once the logger is gone.
    EXPECT_EQ(chosen, "COM2");
    log.Close();
  }
  // Every expected line is spelled out here. This proves the failure line, the probe notice, the
  // list and the choice all come in this order, with no line about a registry.
  EXPECT_EQ(
      support::lines(dir.read("quorvel.log").value_or("")),
      (std::vector<std::string>{"список портов не прочитался: папка /sys/class/tty не читается",
                                "Система не показала ни одного порта — пробую открыть COM1…COM32 по очереди.",
                                "Найденные порты:", "  COM2   найден перебором", "",
                                "Беру COM2. Если это не лампа, запустите с -port COM<номер>."}));
}

}  // namespace
