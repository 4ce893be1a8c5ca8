// The technician's guide cannot drift from the program: every option it
// names is one the program knows, and every text it quotes as the program's
// (between “ and ”) is in the shipped quorvel.exe word for word.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "package.h"

namespace {

std::string guide() { return package::slurp(package::sourceDir + "/packaging/" + package::guideName); }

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

// The texts between “ and ” (searched as byte strings: a regex class of
// UTF-8 bytes would cut Cyrillic letters that share a byte with ”).
std::vector<std::string> quoted(const std::string& text) {
  const std::string open = "“", close = "”";
  std::vector<std::string> found;
  for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    auto end = text.find(close, at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a “ without its ” in the guide";
      break;
    }
    found.push_back(text.substr(at, end - at));
    at = end + close.size();
  }
  return found;
}

TEST(Guide, NamesOnlyOptionsTheProgramHasAndTheOnesATechnicianNeeds) {
  std::set<std::string> known = programOptions();
  ASSERT_TRUE(known.contains("port")) << "the usage listing was not read";
  std::set<std::string> named = guideOptions(guide());
  for (const auto& o : named)
    EXPECT_TRUE(known.contains(o)) << "the guide names -" << o << ", which quorvel lacks";
  for (const char* o : {"port", "baud", "off", "send", "repl"})
    EXPECT_TRUE(named.contains(o)) << "the guide does not explain -" << o;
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

// The pieces the matching above relies on.
TEST(Guide, OptionAndQuoteMatchingFindsWhatItShould) {
  EXPECT_EQ(guideOptions("запустите с -port COM7, USB-SERIAL, COM-порт, --x (-off) «-repl»"),
            (std::set<std::string>{"port", "off", "repl"}));
  EXPECT_EQ(quoted("a “один” b “два три” «не это»"), (std::vector<std::string>{"один", "два три"}));
}

}  // namespace
