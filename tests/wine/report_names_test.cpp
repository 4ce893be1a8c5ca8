// quorvel-report.exe under Wine: table names as Windows resolves them. A
// trailing dot or blank is dropped and case is ignored by the system, so
// "two1.log." would be two1.log; the report compares names the same way
// before it writes anything. Also a file reached by name and through its
// folder is read once (volume serial number and file index).
#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"
#include "wine_env.h"

namespace {

const std::string log =
    "Найденные порты:\n  COM5   \\Device\\CH340Ser0\n\nБеру COM5. Если это не лампа, запустите с -port "
    "COM<номер>.\nОткрыт COM5 на 9600 бод.\n";

TEST(WindowsReport, TableNamesAreComparedAsWindowsResolvesThem) {
  ASSERT_TRUE(std::filesystem::exists(QUORVEL_REPORT_EXE)) << "build the windows64 preset first";
  auto& wine = winetest::shared();
  ASSERT_TRUE(wine.ok()) << wine.problem();
  support::tempDir dir;
  std::filesystem::create_directories(dir.file("касса 1"));
  dir.write("касса 1/two1.log", log);
  dir.write("r1.log", log);
  dir.write("notes.txt", "keep me\n");
  const std::vector<std::vector<std::string>> refused = {
      {"-csv", "касса 1\\two1.log.", "."},
      {"-csv", "r1.log ", "."},
      {"-json", "R1.LOG. .", "."},
      {"-csv", "NOTES.TXT", "notes.txt"},
      {"-csv", "Отчёт.csv", "-json", "отчёт.CSV..", "."},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> all = {QUORVEL_REPORT_EXE};
    all.insert(all.end(), args.begin(), args.end());
    auto r = wine.wine(all, "", dir.path());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("не пишу"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("касса 1/two1.log"), log);
    EXPECT_EQ(dir.read("r1.log"), log);
    EXPECT_EQ(dir.read("notes.txt"), "keep me\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Отчёт.csv")));
  }

  // The same file by name and inside its folder: one file, one register.
  auto r =
      wine.wine({QUORVEL_REPORT_EXE, "-registers", "кассы.csv", "касса 1\\two1.log", "."}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Прочитано файлов: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  всего 2, с вердиктом 0, вердикты расходятся 0, без вердикта 2\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  касса 1: прогонов 1, последний лог изменён "), std::string::npos) << r.out;
}

}  // namespace
