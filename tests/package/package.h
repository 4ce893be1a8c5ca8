// Shared by the package tests: where the built files are, and reading them.
#pragma once

#include <set>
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

// The Linux tarball unpacked into dir: the folder it made
// (dir/quorvel-<version>-linux-x86_64).
std::string untarInto(const support::tempDir& dir);

// The texts between “ and ” in a guide or a page of the docs, runs of white
// space (a line break inside a quote) made one blank. Searched as byte
// strings: a regex class of UTF-8 bytes would cut Cyrillic letters that
// share a byte with ”.
std::vector<std::string> quoted(const std::string& text);

// The options a program's help lists, with their dashes ("-port",
// "--dialect", "-h" and "-help" from "  -h, -help"): the lines that start
// with two blanks and a dash.
std::set<std::string> listedOptions(const std::string& help);

// A program's help as it prints it (quorvel and quorvel-report to standard
// error, lampsim to standard output), status 0.
std::string helpOf(const std::string& program);

}  // namespace package
