// The shipped quorvel.exe, as built and as it sits in the zip: 32-bit, every
// import on the list in packaging/windows-imports.txt and none newer than
// XP SP3, a header that XP loads, and the resources a Windows program has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "package.h"
#include "text.h"

namespace {

using package::command;

// An exe in the build and the same one in the zip: a check runs on both.
template <typename Check>
void forBuiltAndZipped(const std::string& program, Check check) {
  {
    SCOPED_TRACE("build/windows/" + program);
    check(package::shippedDir + "/" + program);
  }
  support::tempDir dir;
  package::unzipInto(dir);
  SCOPED_TRACE(program + " in " + package::zipPath());
  check(dir.file(program));
}

// quorvel.exe and quorvel-report.exe, built and zipped.
template <typename Check>
void forEachShippedExe(Check check) {
  for (const auto& program : package::shippedPrograms) forBuiltAndZipped(program, check);
}

struct allowed {
  std::string dll, function, since, how;
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The list, as "dll!function" (DLL in lower case) -> entry.
std::map<std::string, allowed> allowList() {
  std::map<std::string, allowed> list;
  std::istringstream in(package::slurp(package::sourceDir + "/packaging/windows-imports.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    allowed a;
    std::string extra;
    fields >> a.dll >> a.function >> a.since >> a.how;
    EXPECT_FALSE(a.how.empty() || (fields >> extra)) << "not four columns: " << line;
    EXPECT_TRUE(a.how == "import" || a.how == "by-name") << line;
    EXPECT_TRUE(list.emplace(lower(a.dll) + "!" + a.function, a).second) << "twice: " << line;
  }
  return list;
}

// Windows versions a line may give, oldest first; quorvel runs on XP SP3 and up.
const std::vector<std::string> versions = {"2000", "XP", "XPSP2", "XPSP3", "Vista", "7", "8", "8.1", "10"};
const std::string oldest = "XPSP3";

bool runsOnOldest(const std::string& since) {
  auto at = std::find(versions.begin(), versions.end(), since);
  return at != versions.end() && at <= std::find(versions.begin(), versions.end(), oldest);
}

// objdump -p: the import table as "dll!function" (DLL in lower case).
std::set<std::string> imports(const std::string& objdump) {
  std::set<std::string> found;
  std::string dll;
  std::istringstream in(objdump);
  static const std::regex dllLine(R"(^\s*DLL Name: (\S+)\s*$)");
  static const std::regex hintLine(R"(^\s+[0-9a-f]+\s+[0-9]+\s+([A-Za-z_][A-Za-z0-9_@]*)\s*$)");
  bool inImports = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (line.starts_with("The Import Tables")) inImports = true;
    if (line.starts_with("The Export Tables") || line.starts_with("The Function Table") ||
        line.starts_with("PE File Base Relocations"))
      inImports = false;
    if (!inImports) continue;
    if (std::regex_match(line, m, dllLine)) dll = lower(m[1]);
    else if (!dll.empty() && std::regex_match(line, m, hintLine)) found.insert(dll + "!" + m[1].str());
  }
  return found;
}

std::string objdump(const std::string& exe) { return command({"i686-w64-mingw32-objdump", "-p", exe}).out; }

TEST(ShippedExe, ImportsExactlyTheListedFunctionsNoneNewerThanXpSp3) {
  auto list = allowList();
  ASSERT_FALSE(list.empty());
  // A function looked up by name may be newer: the program goes on without
  // it where the system lacks it.
  for (const auto& [key, a] : list)
    EXPECT_TRUE(runsOnOldest(a.since) || (a.how == "by-name" && std::find(versions.begin(), versions.end(),
                                                                          a.since) != versions.end()))
        << key << " needs Windows " << a.since << ", newer than " << oldest
        << " (or not a version this list knows)";
  std::set<std::string> used;  // by any of the shipped programs
  forEachShippedExe([&](const std::string& exe) {
    auto found = imports(objdump(exe));
    EXPECT_GT(found.size(), 20u) << "the import table was not read";
    for (const auto& f : found)
      EXPECT_TRUE(list.contains(f) && list.at(f).how == "import")
          << "imports " << f << ", which packaging/windows-imports.txt does not list: add it with "
          << "the first Windows version that has it";
    used.insert(found.begin(), found.end());
  });
  for (const auto& [key, a] : list) {
    if (a.how == "import") {
      EXPECT_TRUE(used.contains(key))
          << key << " is listed but no program imports it any more: drop the line";
    }
  }
}

// The functions looked up by name never show in the import table, so the
// list and the sources are held to each other: every SYSTEM_FUNCTION use is
// listed as by-name, and every by-name line is used and named in the exe.
TEST(ShippedExe, FunctionsLookedUpByNameAreListedToo) {
  auto list = allowList();
  std::set<std::string> used;
  static const std::regex use(R"(SYSTEM_FUNCTION\(\s*\w+\(?\)?\s*,\s*(\w+)\s*\))");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(package::sourceDir + "/core")) {
    if (entry.path().extension() != ".cpp") continue;
    std::string text = package::slurp(entry.path());
    for (std::sregex_iterator m(text.begin(), text.end(), use), end; m != end; ++m) used.insert((*m)[1]);
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(package::sourceDir + "/tools")) {
    if (entry.path().extension() != ".cpp") continue;
    std::string text = package::slurp(entry.path());
    for (std::sregex_iterator m(text.begin(), text.end(), use), end; m != end; ++m) used.insert((*m)[1]);
  }
  EXPECT_TRUE(used.contains("SetCommState") && used.contains("RegEnumValueW")) << "the uses were not found";

  std::set<std::string> byName;
  for (const auto& [key, a] : list)
    if (a.how == "by-name") byName.insert(a.function);
  EXPECT_EQ(used, byName);

  std::string exe = package::slurp(package::shippedExe);
  for (const auto& name : byName)
    EXPECT_NE(exe.find(std::string(name) + '\0'), std::string::npos) << name << " is not named in the exe";
}

// One field of objdump -p's header listing, as a number.
std::uint32_t field(const std::string& objdump, const std::string& name) {
  std::smatch m;
  std::regex line("\n" + name + R"(\s+([0-9a-fA-F]+))");
  if (!std::regex_search(objdump, m, line)) {
    ADD_FAILURE() << "no " << name << " in the header";
    return 0;
  }
  return static_cast<std::uint32_t>(std::stoul(m[1], nullptr, name == "Subsystem" ? 16 : 10));
}

TEST(ShippedExe, Is32BitConsoleProgramThatXpLoads) {
  forEachShippedExe([](const std::string& exe) {
    std::string header = objdump(exe);
    EXPECT_NE(header.find("file format pei-i386"), std::string::npos) << "not a 32-bit x86 exe";
    EXPECT_EQ(field(header, "Subsystem"), 3u) << "not a console program";
    for (const char* kind : {"OSystemVersion", "SubsystemVersion"}) {
      auto major = field(header, std::string("Major") + kind);
      auto minor = field(header, std::string("Minor") + kind);
      EXPECT_TRUE(major < 5 || (major == 5 && minor <= 1))
          << kind << " " << major << "." << minor << ": XP (5.1) refuses to load it";
      // 5.1 is what the build asks for; anything older would mean the flags went missing.
      EXPECT_EQ(major * 100 + minor, 501u) << kind;
    }
  });
  // The build that runs under Wine is the 64-bit one.
  std::string other = command({"x86_64-w64-mingw32-objdump", "-f", package::windows64Exe}).out;
  EXPECT_NE(other.find("file format pei-x86-64"), std::string::npos) << other;
}

// Resource types (wrestool -l): icon images, icon group, version, manifest.
std::set<int> resourceTypes(const std::string& exe) {
  std::set<int> types;
  std::string listing = command({"wrestool", "-l", exe}).out;
  static const std::regex type(R"(--type=(\d+))");
  for (std::sregex_iterator m(listing.begin(), listing.end(), type), end; m != end; ++m)
    types.insert(std::stoi((*m)[1]));
  return types;
}

// UTF-16LE bytes as UTF-8, NUL units kept: the version record separates
// its keys and values with them.
std::string utf16ToUtf8(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text::appendUtf8(out, static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1])
                                                                     << 8);
  return out;
}

// One string of the version record's StringFileInfo: the key, padding, the value.
std::string versionString(const std::string& record, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(record, m, std::regex(key + std::string("\\x00+([^\\x00]+)\\x00")))) return {};
  return m[1];
}

TEST(ShippedExe, CarriesManifestVersionAndIcon) {
  forBuiltAndZipped("quorvel.exe", [](const std::string& exe) {
    std::set<int> types = resourceTypes(exe);
    for (int t : {3, 14, 16, 24}) EXPECT_TRUE(types.contains(t)) << "no resource of type " << t;

    std::string manifest = command({"wrestool", "-x", "--raw", "--type=24", exe}).out;
    EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(R"(version=")" + package::version + R"(.0")"), std::string::npos) << manifest;
    // Vista, 7, 8, 8.1, 10 and 11.
    for (const char* os : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                           "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                           "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
      EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"{") + os + "}\"/>"), std::string::npos) << os;

    std::string raw = command({"wrestool", "-x", "--raw", "--type=16", exe}).out;
    // VS_FIXEDFILEINFO: its signature, then the struct version, then the file version.
    const std::string signature("\xBD\x04\xEF\xFE", 4);
    auto at = raw.find(signature);
    ASSERT_NE(at, std::string::npos) << "no fixed file information";
    ASSERT_GE(raw.size(), at + 16);
    auto word = [&](std::size_t off) {
      return static_cast<unsigned>(static_cast<unsigned char>(raw[off]) |
                                   static_cast<unsigned char>(raw[off + 1]) << 8);
    };
    std::string fixed = std::to_string(word(at + 10)) + "." + std::to_string(word(at + 8)) + "." +
                        std::to_string(word(at + 14));
    EXPECT_EQ(fixed, package::version);
    std::string record = utf16ToUtf8(raw);
    EXPECT_EQ(versionString(record, "ProductName"), "quorvel");
    EXPECT_EQ(versionString(record, "OriginalFilename"), "quorvel.exe");
    EXPECT_EQ(versionString(record, "FileVersion"), package::version);
    EXPECT_EQ(versionString(record, "ProductVersion"), package::version);
    EXPECT_EQ(versionString(record, "FileDescription"), "Подбор команд сигнальной лампы кассы");
    EXPECT_NE(record.find("041904B0"), std::string::npos) << "the strings are not marked Russian";

    support::tempDir dir;
    command({"wrestool", "-x", "--type=14", "-o", dir.file("icon.ico"), exe});
    std::string sizes = command({"icotool", "-l", dir.file("icon.ico")}).out;
    for (int n : {16, 24, 32, 48, 256})
      EXPECT_NE(
          sizes.find("--width=" + std::to_string(n) + " --height=" + std::to_string(n) + " --bit-depth=32"),
          std::string::npos)
          << "no " << n << "x" << n << " icon:\n"
          << sizes;
  });
}

}  // namespace
