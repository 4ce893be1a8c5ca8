// Whether a write to the port went through, as the lines that report a
// failed send see it.
#pragma once

#include <cstddef>
#include <optional>

#include "format.h"
#include "serial.h"

namespace quorvel {

// The write's error; or, when the system took fewer bytes than asked and
// reported no error, one that gives both counts: part of a command is no
// command. Nothing when every byte went out.
inline std::optional<serial::Error> writeFailure(const serial::Written& w, std::size_t asked) {
  if (w.err) return w.err;
  if (w.count < asked) return serial::Error::Text(format("ушло только %d байт из %d", w.count, asked));
  return std::nullopt;
}

}  // namespace quorvel
