// The emulated 32-bit machine the shipped exe is tested in: one guest for the
// whole suite (scripts/win32vm serve), booted on first use and powered off
// when the suite ends or dies. Each run goes through scripts/win32vm run, so
// the tests drive the exe exactly as a person at this machine would.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace win32vm {

// COM port number and the host device (a board's pseudo-terminal) wired to it.
using wiring = std::vector<std::pair<int, std::string>>;

class guest {
 public:
  guest();   // boots it; ok() tells whether that worked
  ~guest();  // powers it off
  guest(const guest&) = delete;
  guest& operator=(const guest&) = delete;

  bool ok() const { return ok_; }
  const std::string& problem() const { return problem_; }

  // A run of a Windows program (args[0]: a host path, or one of Wine's own
  // such as "reg") working in cwd, with ports wired for it.
  support::runSpec runOf(std::vector<std::string> args, const std::string& cwd, const wiring& ports = {},
                         std::string input = {}) const;
  support::runResult run(std::vector<std::string> args, const std::string& cwd, const wiring& ports = {},
                         std::string input = {}) const;
  // The shell command of such a run on a terminal (for tmux), and the
  // environment it needs.
  std::string command(const std::vector<std::string>& args, const wiring& ports = {}) const;
  std::vector<std::string> env() const;

  // The serial device map (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM): emptied, and
  // a value added.
  bool clearSerialMap() const;
  bool addSerialValue(const std::string& name, const std::string& com) const;

 private:
  std::string dir_;
  int pid_ = -1, input_ = -1;
  bool ok_ = false;
  std::string problem_;
};

// The suite's one guest.
guest& shared();

// The runner (scripts/win32vm) and the 32-bit programs of the shipped build.
std::string runner();
std::string quorvelExe32();
std::string reportExe32();

}  // namespace win32vm
