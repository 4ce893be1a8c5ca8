// The two packages in build/dist: what is in them, their checksums, the
// unpacked Linux programs running, and the guide in the form Windows'
// Notepad reads.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "package.h"

namespace {

using package::command;
using package::guideName;

std::set<std::string> listed(const std::string& text) {
  std::set<std::string> names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.insert(line);
  return names;
}

// Valid UTF-8, no overlong forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(const std::string& s) {
  static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    std::size_t n;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c >> 5) == 6) {
      n = 1, cp = c & 0x1F;
    } else if ((c >> 4) == 14) {
      n = 2, cp = c & 0x0F;
    } else if ((c >> 3) == 30) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
      cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// The Windows guide as packed: a byte-order mark, CR LF line ends only,
// UTF-8, and the text of packaging/ИНСТРУКЦИЯ.txt.
void checkGuide(const std::string& path) {
  std::string g = package::slurp(path);
  ASSERT_TRUE(g.starts_with("\xEF\xBB\xBF")) << "no byte-order mark";
  EXPECT_TRUE(validUtf8(g));
  EXPECT_TRUE(g.ends_with("\r\n"));
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (g[i] == '\n') {
      ASSERT_TRUE(i > 0 && g[i - 1] == '\r') << "a bare LF at byte " << i;
    }
    if (g[i] == '\r') {
      ASSERT_TRUE(i + 1 < g.size() && g[i + 1] == '\n') << "a bare CR at byte " << i;
    }
  }
  std::string source = package::slurp(package::sourceDir + "/packaging/" + guideName), windows;
  for (char c : source) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(g, "\xEF\xBB\xBF" + windows) << "the packed guide is not the one in packaging/";
}

TEST(Dist, WindowsZipHoldsTheShippedExeTheGuideAndTheirSums) {
  EXPECT_EQ(listed(command({"unzip", "-Z1", package::zipPath()}).out),
            (std::set<std::string>{"quorvel.exe", "quorvel-report.exe", guideName, "SHA256SUMS"}));
  support::tempDir dir;
  package::unzipInto(dir);
  for (const auto& exe : package::shippedPrograms)
    EXPECT_EQ(package::slurp(dir.file(exe)), package::slurp(package::shippedDir + "/" + exe)) << exe;
  auto sums = command({"sha256sum", "--strict", "-c", "SHA256SUMS"}, dir.path());
  EXPECT_EQ(listed(sums.out),
            (std::set<std::string>{"quorvel.exe: OK", "quorvel-report.exe: OK", guideName + ": OK"}));
  checkGuide(dir.file(guideName));

  // Windows' own zip folder (XP to 10) reads a name without the UTF-8 flag in
  // the OEM code page, 866 on a Russian system: the guide's name is stored so.
  const std::string cp866("\x88\x8D\x91\x92\x90\x93\x8A\x96\x88\x9F.txt");
  std::string zip = package::slurp(package::zipPath());
  EXPECT_NE(zip.find(cp866), std::string::npos) << "the guide's name is not in code page 866";
}

TEST(Dist, LinuxTarballHoldsStaticProgramsThatRun) {
  const std::string top = "quorvel-" + package::version + "-linux-x86_64";
  EXPECT_EQ(
      listed(command({"tar", "tzf", package::tarPath()}).out),
      (std::set<std::string>{top + "/", top + "/quorvel", top + "/quorvel-report", top + "/lampsim",
                             top + "/" + guideName, top + "/man/", top + "/man/quorvel.1",
                             top + "/man/quorvel-report.1", top + "/man/lampsim.1", top + "/SHA256SUMS"}));
  support::tempDir dir;
  const std::string in = package::untarInto(dir);
  auto sums = command({"sha256sum", "--strict", "-c", "SHA256SUMS"}, in);
  EXPECT_EQ(listed(sums.out),
            (std::set<std::string>{"quorvel: OK", "quorvel-report: OK", "lampsim: OK", guideName + ": OK",
                                   "man/quorvel.1: OK", "man/quorvel-report.1: OK", "man/lampsim.1: OK"}));
  // The Linux guide, under the same name: plain UTF-8 with LF, the text of
  // packaging/ИНСТРУКЦИЯ-linux.txt.
  std::string g = package::slurp(in + "/" + guideName);
  EXPECT_EQ(g, package::slurp(package::sourceDir + "/packaging/ИНСТРУКЦИЯ-linux.txt"))
      << "the Linux tarball does not carry the Linux guide";
  EXPECT_TRUE(validUtf8(g));
  EXPECT_EQ(g.find('\r'), std::string::npos);

  for (const char* prog : {"quorvel", "quorvel-report", "lampsim"}) {
    SCOPED_TRACE(prog);
    std::string headers = command({"readelf", "-lh", in + "/" + prog}).out;
    EXPECT_NE(headers.find("Advanced Micro Devices X86-64"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("INTERP"), std::string::npos) << "not static: needs a loader";
  }

  support::runSpec help;
  help.args = {in + "/quorvel", "-h"};
  auto h = support::run(help);
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.err.find("-port"), std::string::npos) << h.err;

  support::runSpec board;
  board.args = {in + "/lampsim", "--help"};
  EXPECT_EQ(support::run(board).status, 0);

  // -list in a directory of its own: the port list, the Enter pause (which
  // no input ends at once), and a log.
  support::tempDir work;
  support::runSpec list;
  list.args = {in + "/quorvel", "-list"};
  list.cwd = work.path();
  auto l = support::run(list);
  EXPECT_EQ(l.status, 0) << l.err;
  EXPECT_NE(l.out.find("Нажмите Enter, чтобы закрыть окно…"), std::string::npos) << l.out;
  EXPECT_TRUE(work.read("quorvel.log").has_value());

  // The report reads that log back.
  support::runSpec report;
  report.args = {in + "/quorvel-report", work.path()};
  auto r = support::run(report);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("только список портов"), std::string::npos) << r.out;
}

}  // namespace
