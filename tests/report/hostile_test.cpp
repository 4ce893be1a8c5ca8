// The built quorvel-report against what may arrive from the field instead of
// a plain log: terminal escape codes, bytes in another code page, files that
// are no text, a line with no end, a cell too long for a spreadsheet, and
// table names that point at a log or at each other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support.h"

namespace {

const std::string head =
    "Найденные порты:\n  COM5   USB-SERIAL CH340\n\nБеру COM5. Если это не лампа, запустите с -port COM<номер>.\n"
    "Открыт COM5 на 9600 бод.\n\nСлушаю 6 секунд — плата обычно здоровается при включении.\n";
const std::string question = "Перебор закончен. На каком номере поменялся свет?\n";
const std::string done = "Готово. Рядом с программой лежит quorvel.log — пришлите его.\n";

std::string sweepWithWords(const std::string& words) {
  return head + question + "ЗАПИСАНО (своими словами): " + words + "\n" + done;
}

// Whether text holds a control character other than the line feed: C0, DEL,
// or C1 (U+0080..U+009F in UTF-8).
bool holdsControl(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

// Characters as a spreadsheet counts them (UTF-16 units) in one CSV field
// that holds no quote, blank, ';' or line end.
std::size_t units(const std::string& s) {
  return std::count_if(s.begin(), s.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

struct outcome {
  support::runResult run;
  std::string csv, json;
};

TEST(Hostile, WhatArrivesFromTheFieldIsShownSafelyAndLosesNothing) {
  struct hostile {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::function<void(const outcome&)> check;
    int status = 0;  // 1 where a file could not be read as a log
  };
  const std::string escapes =
      "ok\x1b[6A\x1b[J\x07\x7F\xC2\x9B"
      "2J";
  std::string ya;
  for (int i = 0; i < 40000; ++i) ya += "я";
  const std::string longLine(7u << 20, 'A');
  const hostile table[] = {
      {"escape codes in the words and in a file name",
       {{"quorvel.log", sweepWithWords(escapes)}, {"\x1b]0;title\x07.log", sweepWithWords("x")}},
       [&](const outcome& o) {
         EXPECT_FALSE(holdsControl(o.run.out)) << o.run.out;
         EXPECT_NE(o.run.out.find("«ok\\x1B[6A\\x1B[J\\x07\\x7F\\xC2\\x9B2J»"), std::string::npos)
             << o.run.out;
         EXPECT_NE(o.run.out.find("\\x1B]0;title\\x07.log"), std::string::npos) << o.run.out;
         EXPECT_NE(o.csv.find(escapes), std::string::npos);  // the table keeps the text
         EXPECT_FALSE(holdsControl(o.json));
         EXPECT_NE(o.json.find("\"words\":\"ok\\u001b[6A\\u001b[J\\u0007\\u007f\\u009b2J\""),
                   std::string::npos)
             << o.json;
       }},
      {"a line in another code page, and files that are no text",
       {{"koi8.log", sweepWithWords("\xF0\xC9\xCE\xCB")},     // "Пинк" in KOI8-R
        {"utf16.log", std::string("\xFF\xFEH\0i\0\n\0", 8)},  // UTF-16, but no quorvel log
        {"binary.log", std::string("\x7F"
                                   "ELF\x02\x01\x01\0\0\0\n",
                                   11)}},
       [&](const outcome& o) {
         EXPECT_NE(o.run.out.find("  перебор                  1\n"), std::string::npos) << o.run.out;
         EXPECT_NE(
             o.run.out.find("koi8.log (строк не в UTF-8: 1, байты заменены): «\uFFFD\uFFFD\uFFFD\uFFFD»"),
             std::string::npos)
             << o.run.out;
         EXPECT_NE(o.run.out.find("  не читается              2\n"), std::string::npos) << o.run.out;
         EXPECT_NE(o.run.out.find("utf16.log (UTF-16 LE)"), std::string::npos) << o.run.out;
         EXPECT_NE(o.csv.find("koi8.log;перебор;"), std::string::npos);
       },
       1},
      {"a line longer than any log holds",
       {{"long.log",
         head + "ПЛАТА ОТВЕТИЛА: " + longLine + "\n" + question + "ЗАПИСАНО (своими словами): да\n" + done},
        {"noend.log", "Найденные порты:" + longLine}},
       [&](const outcome& o) {
         EXPECT_NE(o.run.out.find("long.log (строк длиннее 6 МиБ: 1, обрезаны): «да»"), std::string::npos)
             << o.run.out.substr(0, 2000);
         EXPECT_NE(o.run.out.find("noend.log (список портов; строк длиннее 6 МиБ: 1, обрезаны)"),
                   std::string::npos)
             << o.run.out.substr(0, 2000);
         EXPECT_NE(o.csv.find(";перебор;"), std::string::npos);
       }},
      {"words longer than a spreadsheet cell",
       {{"quorvel.log", sweepWithWords(ya)}},
       [&](const outcome& o) {
         auto rows = support::lines(o.csv);
         ASSERT_EQ(rows.size(), 2u);
         auto cells = rows[1];
         auto at = cells.find("яяя");
         ASSERT_NE(at, std::string::npos);
         std::string cell = cells.substr(at, cells.find(';', at) - at);
         EXPECT_TRUE(cell.ends_with("… [обрезано, всего символов: 40000]")) << cell.substr(cell.size() - 80);
         EXPECT_LE(units(cell), 32767u);
         EXPECT_GT(units(cell), 32700u);
         EXPECT_NE(o.json.find("\"words\":\"" + ya + "\""), std::string::npos);  // JSON keeps it all
         // The console keeps a few KiB of them, however long the line was
         // (in the summary, the register's last run and its answer).
         EXPECT_NE(o.run.out.find("«" + ya.substr(0, 4096) + "…»"), std::string::npos);
         EXPECT_LT(o.run.out.size(), 4u * 4096);
       }},
  };
  for (const auto& h : table) {
    SCOPED_TRACE(h.what);
    support::tempDir dir;
    std::filesystem::create_directories(dir.file("logs"));
    for (const auto& [name, content] : h.files) dir.write("logs/" + name, content);
    outcome o;
    o.run = support::run({.args = {QUORVEL_REPORT_BIN, "-csv", "t.csv", "-json", "t.json", "logs"},
                          .cwd = dir.path(),
                          .timeout = std::chrono::seconds(60)});
    EXPECT_EQ(o.run.status, h.status) << o.run.err;
    o.csv = dir.read("t.csv").value_or("");
    o.json = dir.read("t.json").value_or("");
    h.check(o);
  }
}

// A table over a log, or two tables into one file: refused before anything
// is written, whatever the spelling.
TEST(Hostile, TablesThatWouldOverwriteAnInputOrEachOtherAreRefused) {
  support::tempDir dir;
  const std::string log = sweepWithWords("да");
  dir.write("касса.log", log);
  dir.write("notes.txt", "keep me\n");
  ASSERT_EQ(::symlink("касса.log", dir.file("link.csv").c_str()), 0);
  ASSERT_EQ(::link(dir.file("касса.log").c_str(), dir.file("hard.csv").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.csv", dir.file("dangling.csv").c_str()), 0);
  const std::vector<std::vector<std::string>> table = {
      {"-csv", "notes.txt", "notes.txt"},              // a file given to read
      {"-json", "link.csv", "касса.log"},              // a link to it
      {"-json", "link.csv", "."},                      // ...to a log the folder holds
      {"-registers", "hard.csv", "."},                 // another name of that log
      {"-csv", "dangling.csv", "."},                   // a link that leads nowhere yet
      {"-csv", "same.txt", "-json", "same.txt", "."},  // one file twice
      {"-csv", "./same.txt", "-registers", "same.txt", "."},
      {"-registers", "../" + std::filesystem::path(dir.path()).filename().string() + "/same.txt", "-json",
       "same.txt", "."},
  };
  for (const auto& args : table) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> all = {QUORVEL_REPORT_BIN};
    all.insert(all.end(), args.begin(), args.end());
    auto r = support::run({.args = all, .cwd = dir.path(), .timeout = std::chrono::seconds(30)});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("не пишу"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("касса.log"), log);
    EXPECT_EQ(dir.read("notes.txt"), "keep me\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("same.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.csv")));
  }
}

// A table that can't be written whole (a full disk, a size limit) leaves
// the one that was there before whole, nothing beside it, and the status
// says so; the summary is still given.
TEST(Hostile, ATableThatCantBeWrittenLeavesTheOldOneWhole) {
  support::tempDir dir;
  std::filesystem::create_directories(dir.file("logs"));
  dir.write("logs/quorvel.log", sweepWithWords("да"));
  const std::string old = "старая таблица\r\n";
  dir.write("old.csv", old);
  auto r = support::run({.args = {QUORVEL_REPORT_BIN, "-csv", "old.csv", "logs"},
                         .cwd = dir.path(),
                         .timeout = std::chrono::seconds(30),
                         .fileSizeLimit = 100});  // less than the header
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("old.csv"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Прочитано файлов: 1"), std::string::npos);
  EXPECT_EQ(dir.read("old.csv"), old);
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.path().filename() != "";
  EXPECT_EQ(entries, 2u);  // logs and old.csv: nothing left beside it
  // Without the limit the table takes its place.
  auto ok = support::run({.args = {QUORVEL_REPORT_BIN, "-csv", "old.csv", "logs"},
                          .cwd = dir.path(),
                          .timeout = std::chrono::seconds(30)});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(dir.read("old.csv").value_or("").starts_with("\xEF\xBB\xBF"));
}

// Cells a spreadsheet in a Russian locale would turn into a date or a number
// keep their text behind an apostrophe, as the formula guard does; the
// counts and speeds of our own stay numbers. Read back by Python's csv
// module, a reader of the format that is no spreadsheet of ours.
TEST(Hostile, CellsASpreadsheetWouldTurnIntoDatesKeepTheirText) {
  support::tempDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"12.3", "3-4"}, {"7", "007"}, {"k", "1,5"}, {"m", "12:30"}, {"n", "мигнула 3-4 раза"}};
  for (const auto& [folder, words] : cases) {
    std::filesystem::create_directories(dir.file(std::string("logs/") + folder));
    dir.write(std::string("logs/") + folder + "/quorvel.log", sweepWithWords(words));
  }
  // Run in the folder of logs: a register is then named by its folder alone.
  auto r = support::run({.args = {QUORVEL_REPORT_BIN, "-csv", "../t.csv", "-registers", "../r.csv", "."},
                         .cwd = dir.file("logs"),
                         .timeout = std::chrono::seconds(30)});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each row's cells as Python reads them, one per line, rows apart by a
  // blank line.
  const char* script =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
      "    for row in csv.reader(f, delimiter=';'):\n"
      "        print('\\n'.join(row) + '\\n')\n";
  auto cells = [&](const char* file) {
    auto py = support::run(
        {.args = {"python3", "-c", script, dir.file(file)}, .timeout = std::chrono::seconds(30)});
    EXPECT_EQ(py.status, 0) << py.err;
    return py.out;
  };
  std::string logs = cells("t.csv"), places = cells("r.csv");
  for (const char* guarded : {"'3-4", "'007", "'1,5", "'12:30"})
    EXPECT_NE(logs.find(std::string("\n") + guarded + "\n"), std::string::npos) << guarded << "\n" << logs;
  EXPECT_NE(logs.find("\nмигнула 3-4 раза\n"), std::string::npos) << logs;
  EXPECT_NE(logs.find("\n9600\n"), std::string::npos) << logs;  // our speed, a number
  EXPECT_NE(logs.find("\n12.3/quorvel.log\n"), std::string::npos) << logs;
  EXPECT_NE(places.find("\n'12.3\n"), std::string::npos) << places;  // a register named like a date
  EXPECT_NE(places.find("\n'7\n"), std::string::npos) << places;
  EXPECT_NE(places.find("\nсвоими словами «3-4»\n"), std::string::npos) << places;
}

}  // namespace

namespace {

// Two folders never share a register's name (a folder k1 inside a folder k1
// given on the command line); a folder too deep to walk is said, but is no
// register; a cell cut for a spreadsheet counts characters, not the UTF-16
// units the spreadsheet's limit is in.
TEST(Hostile, RegistersKeepTheirOwnNamesAndCutCellsCountCharacters) {
  support::tempDir dir;
  std::filesystem::create_directories(dir.file("k1/k1"));
  dir.write("k1/quorvel.log", sweepWithWords("раз"));
  dir.write("k1/k1/quorvel.log", sweepWithWords("два"));
  std::string deep = "k1";
  for (int i = 0; i < 70; ++i) deep += "/d";
  std::filesystem::create_directories(dir.file(deep));
  dir.write(deep + "/quorvel.log", sweepWithWords("глубоко"));
  std::string smiles;
  for (int i = 0; i < 20000; ++i) smiles += "\U0001F600";  // two UTF-16 units each
  std::filesystem::create_directories(dir.file("k1/k2"));
  dir.write("k1/k2/quorvel.log", sweepWithWords(smiles));

  auto r = support::run({.args = {QUORVEL_REPORT_BIN, "-csv", "t.csv", "k1"},
                         .cwd = dir.path(),
                         .timeout = std::chrono::seconds(30)});
  EXPECT_EQ(r.status, 1) << r.err;  // the deep folder was not read
  EXPECT_NE(r.out.find("\n  k1: прогонов 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  k1/k1: прогонов 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("папки вложены слишком глубоко"), std::string::npos) << r.out;
  // k1, k1/k1, k1/k2: each answered in its own words, which name no command.
  EXPECT_NE(r.out.find("всего 3, с вердиктом 0,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ответ не команда: своими словами 3, «ничего не поменялось» 0\n"), std::string::npos)
      << r.out;
  auto csv = dir.read("t.csv").value_or("");
  EXPECT_NE(csv.find("… [обрезано, всего символов: 20000]"), std::string::npos);
}

}  // namespace
