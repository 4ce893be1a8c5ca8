#include "package.h"

#include <gtest/gtest.h>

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

}  // namespace package
