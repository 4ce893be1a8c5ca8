#include "discovery.h"

namespace quorvel {

// Placeholder until the port list is built: only a named port is tried.
std::optional<std::string> portListStage(logger& log, bool listOnly, const std::string& port) {
  if (listOnly) return std::nullopt;
  if (port.empty()) {
    log.Printf("");
    log.Printf("Нечего пробовать. Укажите порт руками:  quorvel.exe -port COM7");
    return std::nullopt;
  }
  return port;
}

std::vector<serial::Port> knock() { return {}; }

std::string guess(const std::vector<serial::Port>& ports) { return ports.back().Name; }

}  // namespace quorvel
