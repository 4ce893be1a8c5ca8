// The technician's guides cannot drift from the programs: every option a
// guide names is one the program knows, and every text it quotes as the
// program's (between “ and ”) is in the program it comes with word for word:
// the Windows guide in the shipped quorvel.exe, the Linux guide in the Linux
// build's quorvel.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "package.h"

namespace {

std::string guide() { return package::slurp(package::sourceDir + "/packaging/" + package::guideName); }
// The Linux tarball's guide, kept beside the Windows one.
const std::string linuxGuideName = "ИНСТРУКЦИЯ-linux.txt";
std::string linuxGuide() { return package::slurp(package::sourceDir + "/packaging/" + linuxGuideName); }

// The options of the usage listing (quorvel -h), without their dash.
std::set<std::string> programOptions() {
  support::runSpec help;
  help.args = {support::quorvelBin(), "-h"};
  auto r = support::run(help);
  EXPECT_EQ(r.status, 0);
  std::set<std::string> names;
  static const std::regex option(R"((?:^|\n)  -([a-z]+)\b)");
  for (std::sregex_iterator m(r.err.begin(), r.err.end(), option), end; m != end; ++m) names.insert((*m)[1]);
  return names;
}

// Options as the guide writes them: a dash and lower-case Latin letters,
// not inside a word (COM-порт, USB-SERIAL) and not a second dash.
std::set<std::string> guideOptions(const std::string& text) {
  std::set<std::string> names;
  static const std::regex option(R"((?:^|[\s("«])-([a-z]+)\b)");
  for (std::sregex_iterator m(text.begin(), text.end(), option), end; m != end; ++m) names.insert((*m)[1]);
  return names;
}

using package::quoted;

TEST(Guide, NamesOnlyOptionsTheProgramHasAndTheOnesATechnicianNeeds) {
  std::set<std::string> known = programOptions();
  ASSERT_TRUE(known.contains("port")) << "the usage listing was not read";
  for (const auto& [name, text] :
       {std::pair{package::guideName, guide()}, std::pair{linuxGuideName, linuxGuide()}}) {
    SCOPED_TRACE(name);
    std::set<std::string> named = guideOptions(text);
    for (const auto& o : named)
      EXPECT_TRUE(known.contains(o)) << "the guide names -" << o << ", which quorvel lacks";
    for (const char* o : {"port", "baud", "off", "send", "repl", "list"})
      EXPECT_TRUE(named.contains(o)) << "the guide does not explain -" << o;
  }
}

TEST(Guide, QuotesTheProgramWordForWord) {
  const std::string exe = package::slurp(package::shippedExe);
  auto texts = quoted(guide());
  EXPECT_GE(texts.size(), 8u) << "the guide quotes the program's words between “ and ”";
  for (const auto& t : texts) {
    if (t == "так") continue;  // the guide's note on what its quotes mean
    EXPECT_NE(exe.find(t), std::string::npos) << "quorvel.exe does not say “" << t << "”";
  }
}

TEST(Guide, TheLinuxGuideQuotesTheLinuxProgramWordForWord) {
  const std::string program = package::slurp(support::quorvelBin());
  auto texts = quoted(linuxGuide());
  EXPECT_GE(texts.size(), 8u) << "the guide quotes the program's words between “ and ”";
  for (const auto& t : texts) {
    if (t == "так") continue;
    EXPECT_NE(program.find(t), std::string::npos) << "the Linux quorvel does not say “" << t << "”";
  }
}

// The Linux guide speaks of what a Linux technician has: a terminal, the
// kernel's device names, lsusb, sudo; none of Windows' words. Plain UTF-8
// with LF line ends, as a terminal and any Linux editor show it.
TEST(Guide, TheLinuxGuideSpeaksLinuxAndIsPlainText) {
  const std::string g = linuxGuide();
  ASSERT_FALSE(g.empty());
  EXPECT_FALSE(g.starts_with("\xEF\xBB\xBF"));
  EXPECT_EQ(g.find('\r'), std::string::npos);
  EXPECT_TRUE(g.ends_with("\n"));
  for (const char* word : {"терминал", "lsusb", "/dev/ttyUSB0", "sudo", "dialout", "./quorvel"})
    EXPECT_NE(g.find(word), std::string::npos) << word;
  for (const char* word : {"quorvel.exe", "COM7", "Диспетчер", "двойн", "Дважды", "Пуск", "cmd", "Ctrl+Z"})
    EXPECT_EQ(g.find(word), std::string::npos) << word;
  // The same sections as the Windows guide, in the same order.
  auto headings = [](const std::string& text) {
    std::vector<std::string> out;
    static const std::regex heading(R"(\n(\S+)[^\n]*\n-{3,}\n)");  // a line underlined with dashes
    for (std::sregex_iterator m(text.begin(), text.end(), heading), end; m != end; ++m)
      out.push_back((*m)[1]);
    return out;
  };
  EXPECT_EQ(headings(g), headings(guide()));
}

// The pieces the matching above relies on.
TEST(Guide, OptionAndQuoteMatchingFindsWhatItShould) {
  EXPECT_EQ(guideOptions("запустите с -port COM7, USB-SERIAL, COM-порт, --x (-off) «-repl»"),
            (std::set<std::string>{"port", "off", "repl"}));
  EXPECT_EQ(quoted("a “один” b “два три” «не это» “через\n   строку”"),
            (std::vector<std::string>{"один", "два три", "через строку"}));
}

}  // namespace
