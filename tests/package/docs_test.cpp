// The pages of docs/ cannot drift from the programs they describe: each
// lists in its options table exactly the options the program's help lists,
// and every text it quotes as the program's (between “ and ”) is in the
// program word for word. README's map names every page.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "package.h"

namespace {

std::string page(const std::string& name) { return package::slurp(package::sourceDir + "/docs/" + name); }

// The options of a page's "## Options" table: the dashed names in the first
// cell of each row ("| `-baud число` |", "| `-h`, `-help` |").
std::set<std::string> tableOptions(const std::string& text) {
  std::set<std::string> names;
  auto from = text.find("\n## Options\n");
  if (from == std::string::npos) return names;
  auto to = text.find("\n## ", from + 1);
  const std::string section = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
  static const std::regex row(R"(\n\| ([^|\n]*)\|)");
  static const std::regex name(R"(`(-{1,2}[a-z][-a-z]*))");
  for (std::sregex_iterator r(section.begin(), section.end(), row), end; r != end; ++r) {
    const std::string cell = (*r)[1];
    for (std::sregex_iterator n(cell.begin(), cell.end(), name); n != end; ++n) names.insert((*n)[1]);
  }
  return names;
}

struct described {
  std::string page, program;
  std::vector<std::string> binaries;  // the program's words are in one of these
  std::size_t quotes;                 // at least this many
};

std::vector<described> pages() {
  const std::string report = QUORVEL_REPORT_BIN;
  return {
      {"quorvel.md", support::quorvelBin(), {support::quorvelBin(), package::shippedExe}, 20},
      {"report.md", report, {report, package::shippedDir + "/quorvel-report.exe", support::quorvelBin()}, 10},
      {"lampsim.md", support::lampsimBin(), {support::lampsimBin()}, 3},
  };
}

TEST(Docs, EachPageListsExactlyTheOptionsItsProgramLists) {
  for (const auto& d : pages()) {
    SCOPED_TRACE(d.page);
    auto listed = package::listedOptions(package::helpOf(d.program));
    ASSERT_GE(listed.size(), 4u) << "the help was not read";
    EXPECT_EQ(tableOptions(page(d.page)), listed);
  }
}

TEST(Docs, QuotesTheProgramsWordForWord) {
  for (const auto& d : pages()) {
    SCOPED_TRACE(d.page);
    std::string words;
    for (const auto& b : d.binaries) words += package::slurp(b);
    auto texts = package::quoted(page(d.page));
    EXPECT_GE(texts.size(), d.quotes) << "the page quotes the program's words between “ and ”";
    for (const auto& t : texts)
      EXPECT_NE(words.find(t), std::string::npos) << "the program does not say “" << t << "”";
  }
}

TEST(Docs, TheReadmeMapNamesEveryPage) {
  const std::string readme = package::slurp(package::sourceDir + "/README.md");
  for (const auto& e : std::filesystem::directory_iterator(package::sourceDir + "/docs"))
    EXPECT_NE(readme.find("`docs/" + e.path().filename().string() + "`"), std::string::npos)
        << e.path().filename();
}

// The pieces the matching above relies on.
TEST(Docs, OptionTablesAndHelpListingsAreReadAsWritten) {
  EXPECT_EQ(
      tableOptions("x\n## Options\n\n| Option | What |\n|---|---|\n| `-baud число` | 9600 `-no` |\n"
                   "| `-h`, `-help` | the help |\n| `--dialect ИМЯ` | words |\n\n## Next\n| `-not` | x |\n"),
      (std::set<std::string>{"-baud", "-h", "-help", "--dialect"}));
  EXPECT_EQ(package::listedOptions("Запуск: quorvel [параметры]\n  -baud число\n    \tскорость\n  -list\n"
                                   "  quorvel -port x\n  -h, --help         эта справка\n      words  RED\n"),
            (std::set<std::string>{"-baud", "-list", "-h", "--help"}));
}

}  // namespace
