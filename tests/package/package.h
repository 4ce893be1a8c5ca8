// Shared by the package tests: where the built files are, and reading them.
#pragma once

#include <string>
#include <vector>

#include "support.h"

namespace package {

inline const std::string sourceDir = SOURCE_DIR;
inline const std::string shippedExe = SHIPPED_EXE;
// Every program of the Windows package, all in the shipped build's folder.
inline const std::string shippedDir = SHIPPED_DIR;
inline const std::vector<std::string> shippedPrograms = {"quorvel.exe", "quorvel-report.exe"};
inline const std::string windows64Exe = WINDOWS64_EXE;
inline const std::string distDir = DIST_DIR;
inline const std::string version = PROJECT_VERSION;
inline const std::string guideName = "ИНСТРУКЦИЯ.txt";

inline std::string zipPath() { return distDir + "/quorvel-" + version + "-windows.zip"; }
inline std::string tarPath() { return distDir + "/quorvel-" + version + "-linux-x86_64.tar.gz"; }

// The whole file; a test failure (and "") when it can't be read.
std::string slurp(const std::string& path);

// Runs a command to its end; a test failure names it when it does not exit 0.
support::runResult command(std::vector<std::string> args, const std::string& cwd = {});

// The zip unpacked into dir (dir/quorvel.exe, ...).
void unzipInto(const support::tempDir& dir);

}  // namespace package
