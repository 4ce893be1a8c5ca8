// The default mode: listen for a greeting, send the numbered candidates while
// the technician watches the lamp, ask at which number the light changed and
// record the verdict.
#pragma once

#include <cstdint>
#include <string>

#include "options.h"
#include "run_log.h"
#include "serial.h"

namespace quorvel {

struct sweepSettings {
  std::string portName;                 // as chosen for the run; named in the closing advice
  std::int64_t listen = defaultListen;  // seconds of the greeting window
  std::int64_t pause = defaultPause;    // milliseconds of the answer window after each row
  bool off = false;                     // look for the switch-off command only
  std::int64_t speed = defaultBaud;     // the -baud the port was opened at; the advice names other speeds
};

// False when no row at all went out to the port: then nothing was asked,
// and the run did not do what it was started for.
bool sweep(logger& log, serial::Port& port, const sweepSettings& s);

}  // namespace quorvel
