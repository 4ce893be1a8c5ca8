// The manual pages of the Linux tarball (man/*.1, from packaging/man): each
// renders with man-db and groff without a warning, as a UTF-8 terminal shows
// it, carries the package's version, and its options section lists exactly
// the options its program's help lists.
#include <gtest/gtest.h>

#include <regex>

#include "package.h"

namespace {

const std::vector<std::string> programs = {"quorvel", "quorvel-report", "lampsim"};

// A page as `man -l` shows it on an 80-column UTF-8 terminal.
support::runResult render(const std::string& file) {
  support::runSpec how;
  how.args = {"man", "--warnings", "-l", file};
  how.env = {"LC_ALL=C.UTF-8", "MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"};
  return support::run(how);
}

// The tags of the rendered options section ("ПАРАМЕТРЫ"): the lines at the
// section's indent that start with a dash, and a second name after a comma.
std::set<std::string> sectionOptions(const std::string& page) {
  std::set<std::string> names;
  auto from = page.find("\nПАРАМЕТРЫ\n");
  if (from == std::string::npos) return names;
  static const std::regex heading(R"(\n[^ \n])");
  std::smatch next;
  std::string rest = page.substr(from + 1);
  std::string section = std::regex_search(rest.cbegin() + 1, rest.cend(), next, heading)
                            ? rest.substr(0, static_cast<std::size_t>(next.position(0)) + 2)
                            : rest;
  static const std::regex tag(R"(\n {7}(-{1,2}[a-z][-a-z]*)(?:, (-{1,2}[a-z][-a-z]*))?(?= |\n))");
  for (std::sregex_iterator m(section.begin(), section.end(), tag), end; m != end; ++m)
    for (int i : {1, 2})
      if ((*m)[i].matched) names.insert((*m)[i]);
  return names;
}

TEST(ManPage, EachRendersWithoutAWarningAndCarriesTheVersion) {
  support::tempDir dir;
  const std::string in = package::untarInto(dir);
  for (const auto& p : programs) {
    SCOPED_TRACE(p);
    const std::string source = package::slurp(in + "/man/" + p + ".1");
    EXPECT_EQ(source.find('@'), std::string::npos) << "a placeholder left in the packed page";
    auto r = render(in + "/man/" + p + ".1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "man or groff warned";
    EXPECT_NE(r.out.find("\nИМЯ\n       " + p + " - "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("quorvel " + package::version), std::string::npos) << r.out;
  }
}

TEST(ManPage, ListsExactlyTheOptionsItsProgramLists) {
  support::tempDir dir;
  const std::string in = package::untarInto(dir);
  for (const auto& p : programs) {
    SCOPED_TRACE(p);
    auto listed = package::listedOptions(package::helpOf(in + "/" + p));
    ASSERT_GE(listed.size(), 4u) << "the help was not read";
    EXPECT_EQ(sectionOptions(render(in + "/man/" + p + ".1").out), listed);
  }
}

TEST(ManPage, TheOptionsSectionIsReadAsRendered) {
  const std::string page =
      "X(1)\n\nИМЯ\n       x - y\n\nПАРАМЕТРЫ\n       Параметр -не-этот.\n\n       -baud число\n"
      "              скорость\n\n       -off   искать\n\n       -h, --help\n              справка\n"
      "              words  -nested\n\nКОД ВЫХОДА\n       -after\n";
  EXPECT_EQ(sectionOptions(page), (std::set<std::string>{"-baud", "-off", "-h", "--help"}));
}

}  // namespace
