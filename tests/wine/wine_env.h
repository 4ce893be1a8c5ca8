// A throwaway Wine prefix for one run of the Windows end-to-end suite: made
// once, its server kept warm, COM ports mapped to the simulated board's
// pseudo-terminals, stopped and removed at the end whatever happened.
#pragma once

#include <string>
#include <vector>

#include "support.h"

namespace winetest {

class prefix {
 public:
  // Creates the prefix and starts its server; ok() tells whether that worked.
  prefix();
  ~prefix();  // stops the server, removes everything
  prefix(const prefix&) = delete;
  prefix& operator=(const prefix&) = delete;

  bool ok() const { return ok_; }
  const std::string& problem() const { return problem_; }

  // The environment every wine command of this prefix runs with.
  std::vector<std::string> env() const;
  // Points COMn at a device path (a pseudo-terminal), replacing any old link.
  void mapCom(int n, const std::string& device) const;
  // Makes COMn a port that does not open.
  void unmapCom(int n) const;
  // Runs `wine <args...>` (args[0] is the Windows program) in cwd.
  support::runResult wine(std::vector<std::string> args, const std::string& input, const std::string& cwd,
                          bool closeInput = true) const;
  // reg add / reg delete of a value under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
  bool addSerialValue(const std::string& name, const std::string& com) const;
  bool deleteSerialValue(const std::string& name) const;
  // Everything under the serial device map removed, so a test starts from an
  // empty list.
  bool clearSerialMap() const;

  const std::string& root() const { return root_; }

 private:
  bool step(const std::vector<std::string>& args, const char* what, int timeoutMs = 60000);
  std::string root_, pfx_;
  bool ok_ = false;
  std::string problem_;
};

// The suite's one prefix (created on first use, removed at exit).
prefix& shared();

}  // namespace winetest
