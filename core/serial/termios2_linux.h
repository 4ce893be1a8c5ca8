// Speeds beyond the termios B-constants on Linux (BOTHER through TCSETS2).
// Kept in its own translation unit: the kernel's <asm/termbits.h> and the C
// library's <termios.h> can't share one.
#pragma once

#include <cstdint>
#include <optional>

namespace serial {

// Sets both directions of the line to baud; the rest of the line settings
// stay as they are. Returns 0 or an errno value.
int setAnySpeed(int fd, std::uint32_t baud);

// The output speed the driver reports for the line, in baud; nothing when the
// line can't be asked.
std::optional<std::uint32_t> currentSpeed(int fd);

}  // namespace serial
