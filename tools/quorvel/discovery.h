// The port-list stage: which serial ports the machine has, and which one to
// open when the user named none.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logtexts.h"
#include "run_log.h"
#include "serial.h"

namespace quorvel {

// Prints the ports found. Gives the name of the port to open, or nothing when
// the run ends here (-list, or no port at all and none given).
std::optional<std::string> portListStage(logger& log, bool listOnly, const std::string& port);

// The same stage given the system's list (as List returns it), the probe
// to run when that list is empty, and the words for where the list came from.
std::optional<std::string> portListStage(logger& log, bool listOnly, const std::string& port,
                                         std::expected<std::vector<serial::Port>, serial::Error> listed,
                                         const std::function<std::vector<serial::Port>()>& probe,
                                         const texts::listSource& source = texts::registryList,
                                         const texts::systemWords& words = texts::windowsWords);

// Where this system's port list comes from, in the words of the stage: the
// registry on Windows, the kernel's tty list elsewhere.
const texts::listSource& portListSource();

// Where this system's technician looks for ports and how quorvel is started
// there: the Windows words on Windows, the Linux ones elsewhere.
const texts::systemWords& systemWords();

// The line of advice after a port that did not open, in those words.
std::string_view openAdvice(serial::advice kind, const texts::systemWords& words = systemWords());

// The ports among COM1..COM32 that open, each closed again at once.
std::vector<serial::Port> knock();

// The likeliest lamp among the ports (at least one): the first whose detail
// names a typical adapter, else the last.
std::string guess(const std::vector<serial::Port>& ports);

}  // namespace quorvel
