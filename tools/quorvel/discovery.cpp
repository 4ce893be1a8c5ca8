/*
 * Lists the serial ports and picks the one to open: the name the user gave, or else the likeliest
 * lamp, never the program's own terminal. When the system list fails or is empty, COM1..COM32 are
 * probed instead. The short overload gathers this system's list, probe and words and passes them
 * to the long one.
 */
#include "discovery.h"

#include <string_view>

#include "logtexts.h"
#include "platform.h"
#include "text.h"

namespace quorvel {

using console::format;

namespace {

constexpr const char* probedDetail = "найден перебором";

// Device names of the adapters and boards a lamp usually sits behind, in the
// order they are tried against a port's lower-cased detail.
constexpr std::string_view lampHints[] = {"ch340", "ch341", "arduino", "usbser", "vcp"};

}  // namespace

std::optional<std::string> portListStage(logger& log, bool listOnly, const std::string& port) {
  // knock is passed as the probe, so it runs only when the system list fails or comes back empty.
  return portListStage(log, listOnly, port, serial::List(), knock, portListSource(), systemWords());
}

std::optional<std::string> portListStage(logger& log, bool listOnly, const std::string& port,
                                         std::expected<std::vector<serial::Port>, serial::Error> listed,
                                         const std::function<std::vector<serial::Port>()>& probe,
                                         const texts::listSource& source, const texts::systemWords& words) {
  std::vector<serial::Port> ports;
  if (listed) {
    ports = std::move(*listed);
  } else {
    // A failed list is reported and then treated as empty, so it also reaches the probe.
    log.Printf(source.failed, listed.error());
  }

  if (ports.empty()) {
    log.Printf(source.empty);
    ports = probe();
  }

  if (!ports.empty()) {
    log.Printf(texts::portsFound);
    for (const auto& p : ports) log.Printf(texts::portLine, p.Name, p.Detail);
  } else {
    for (auto line : words.noPorts) log.Printf(line);
  }

  // -list stops here after printing, even when a port was named.
  if (listOnly) return std::nullopt;
  // A named port is returned as typed, without checking that it was listed and before the
  // own-terminal filter.
  if (!port.empty()) return port;

  // The program's own terminal (a serial console) is listed but never taken.
  std::erase_if(ports, [](const serial::Port& p) { return serial::IsOwnTerminal(p.Name); });
  // With only the program's own terminal listed, the filter leaves nothing and there is no port to
  // try.
  if (ports.empty()) {
    log.Printf("");
    log.Printf(words.nothingToTry);
    return std::nullopt;
  }
  std::string name = guess(ports);
  log.Printf("");
  log.Printf(words.taking, name);
  return name;
}

std::vector<serial::Port> knock() {
  std::vector<serial::Port> found;
  for (int n = 1; n <= 32; ++n) {
    std::string name = format("COM%d", n);
    auto probed = serial::ProbeOpen(name);
    if (!probed) continue;
    probed->Close();
    // This detail holds none of the lampHints, so guess picks a probed port only as the last one.
    found.emplace_back(name, probedDetail);
  }
  return found;
}

std::string guess(const std::vector<serial::Port>& ports) {
  for (const auto& p : ports) {
    std::string detail = text::lowerAscii(p.Detail);
    // Ports are the outer loop, so list order outranks hint order: with [A "CH340", B "Arduino"],
    // A is taken.
    for (auto hint : lampHints)
      if (detail.find(hint) != std::string::npos) return p.Name;
  }
  return ports.empty() ? std::string() : ports.back().Name;
}

std::string_view openAdvice(serial::advice kind, const texts::systemWords& words) {
  switch (kind) {
    case serial::advice::busy: return words.busy;
    case serial::advice::missing: return words.missing;
    case serial::advice::permission: return words.permission;
    case serial::advice::general: return words.general;
  }
  // Reached only for a value outside the four listed kinds.
  return words.general;
}

}  // namespace quorvel
