/*
 * Shared helpers for the package tests: reading whole files, running commands that must exit 0
 * within 60 s, unpacking the zip and tarball, and pulling quoted texts and listed option names out
 * of guides, pages and help. Failures are recorded as non-fatal gtest failures and the helpers
 * still return, so a test goes on with empty or partial results.
 */
#include "package.h"

#include <gtest/gtest.h>

#include <regex>

namespace package {

std::string slurp(const std::string& path) {
  auto data = support::readFile(path);
  if (!data) ADD_FAILURE() << "cannot read " << path << " (make dist builds it)";
  return data.value_or("");
}

support::runResult command(std::vector<std::string> args, const std::string& cwd) {
  support::runSpec how;
  how.args = std::move(args);
  how.cwd = cwd;
  how.timeout = std::chrono::seconds(60);
  auto r = support::run(how);
  std::string line;
  for (const auto& a : how.args) line += a + " ";
  EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
  return r;
}

void unzipInto(const support::tempDir& dir) { command({"unzip", "-q", zipPath(), "-d", dir.path()}); }

std::string untarInto(const support::tempDir& dir) {
  command({"tar", "xzf", tarPath(), "-C", dir.path()});
  return dir.file("quorvel-" + version + "-linux-x86_64");
}

std::vector<std::string> quoted(const std::string& text) {
  const std::string open = "“", close = "”";
  std::vector<std::string> found;
  // Each search restarts past the previous closing mark, so quotes never overlap.
  for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    auto end = text.find(close, at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a “ without its ”";
      break;
    }
    std::string q;
    // Blank runs collapse to one space and leading blanks drop: “ a\n   b” gives "a b".
    for (char c : text.substr(at, end - at)) {
      const bool blank = c == ' ' || c == '\n';
      if (!blank) q += c;
      else if (!q.empty() && q.back() != ' ') q += ' ';
    }
    found.push_back(q);
    at = end + close.size();
  }
  return found;
}

std::set<std::string> listedOptions(const std::string& help) {
  std::set<std::string> names;
  // Exactly two blanks, then a dash; "  -h, --help  text" yields -h and --help, while "  quorvel
  // -port x" yields nothing.
  static const std::regex line(R"((?:^|\n)  (-{1,2}[a-z][-a-z]*)(?:, (-{1,2}[a-z][-a-z]*))?(?= |\n|$))");
  for (std::sregex_iterator m(help.begin(), help.end(), line), end; m != end; ++m)
    for (int i : {1, 2})
      if ((*m)[i].matched) names.insert((*m)[i]);
  return names;
}

std::string helpOf(const std::string& program) {
  // Any path ending in lampsim counts, built or unpacked.
  const bool board = program.ends_with("lampsim");
  auto r = command({program, board ? "--help" : "-h"});
  return board ? r.out : r.err;
}

}  // namespace package
