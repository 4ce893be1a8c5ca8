// What went to the port and what came back, as the lines that report them
// see it: whether a write went through, and the rendering of a read window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "format.h"
#include "logtexts.h"
#include "render.h"
#include "serial.h"

namespace quorvel {

// The write's error; or, when the system took fewer bytes than asked and
// reported no error, one that gives both counts: part of a command is no
// command. Nothing when every byte went out.
inline std::optional<serial::Error> writeFailure(const serial::Written& w, std::size_t asked) {
  if (w.err) return w.err;
  if (w.count < asked)
    return serial::Error::Text(console::format("ушло только %d байт из %d", w.count, asked));
  return std::nullopt;
}

// True when the write went out in part only: the board holds the start of
// the command.
inline bool partialWrite(const serial::Written& w, std::size_t asked) { return !w.err && w.count < asked; }

// A read window as every mode listens: at most texts::windowKept bytes are
// kept, the rest only counted.
inline serial::Received receive(serial::Port& port, std::chrono::milliseconds window) {
  return port.Receive(window, texts::windowKept);
}

// The rendering of what a window kept, followed by how many more bytes came
// when there were more.
inline std::string renderedWindow(const serial::Received& got) {
  std::string s = quote(got.bytes);
  if (got.beyond > 0) s += console::format(texts::moreBytes, got.beyond);
  return s;
}

}  // namespace quorvel
