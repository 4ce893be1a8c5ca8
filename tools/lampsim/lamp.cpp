/*
 * Turns one chunk of received bytes into the lamp's changes and the board's replies for a given
 * dialect, carrying the lamp and any unfinished line in firmware from chunk to chunk. hear builds
 * a listener from the earlier firmware, feeds it each byte with its index in the chunk, and moves
 * out the result. Each change is stamped with the running count of received bytes. One name table
 * serves both dialectNamed and nameOf, so the two always agree.
 */
#include "lamp.h"

#include <ostream>

namespace lampsim {

namespace {

const Bytes okAnswer = {'O', 'K', '\r', '\n'};
const Bytes ackAnswer = {0x06};

struct dialectName {
  dialect d;
  const char* name;
};
constexpr dialectName dialectNames[] = {
    {dialect::words, "words"},   {dialect::letters, "letters"}, {dialect::binary, "binary"},
    {dialect::chatty, "chatty"}, {dialect::silent, "silent"},
};

std::optional<lamp> wordState(const std::string& line) {
  if (line == "RED") return lamp::red;
  if (line == "GREEN") return lamp::green;
  if (line == "BLUE") return lamp::blue;
  if (line == "OFF") return lamp::off;
  if (line == "ON") return lamp::white;
  return std::nullopt;
}

std::optional<lamp> letterState(std::uint8_t b) {
  switch (b) {
    case 'R': return lamp::red;
    case 'G': return lamp::green;
    case 'B': return lamp::blue;
    case 'Y': return lamp::yellow;
    case 'W': return lamp::white;
    case 'O': return lamp::off;
    default: return std::nullopt;
  }
}

std::optional<lamp> binaryState(std::uint8_t b) {
  switch (b) {
    case 0x01: return lamp::red;
    case 0x02: return lamp::green;
    case 0x03: return lamp::blue;
    case 0x00: return lamp::off;
    default: return std::nullopt;
  }
}

// Follows one chunk through, byte by byte.
class listener {
 public:
  listener(dialect d, firmware f, std::size_t base, bool strict) : d_(d), base_(base), strict_(strict) {
    out_.after = std::move(f);
  }

  void byte(std::uint8_t b, std::size_t i) {
    switch (d_) {
      case dialect::words:
      case dialect::silent:
      case dialect::chatty: lineByte(b, i); break;
      case dialect::letters:
        if (strict_) strictLetter(b, i);
        else light(letterState(b), i);
        break;
      case dialect::binary:
        if (auto s = binaryState(b)) {
          light(s, i);
          // A known byte is acknowledged even when the lamp already shows that state; an unknown
          // byte gets no reply.
          out_.replies.push_back(ackAnswer);
        }
        break;
    }
  }

  heard result() && { return std::move(out_); }

 private:
  void lineByte(std::uint8_t b, std::size_t i) {
    std::string& line = out_.after.line;
    if (b != '\n') {
      // One byte past the limit is kept, so an over-long line stays marked.
      if (line.size() <= longestLine) line.push_back(static_cast<char>(b));
      return;
    }
    // The CR is stripped only when it sits right before the LF, so "RED\r\n", and "RED\n" unless
    // strict, both leave "RED".
    const bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.pop_back();
    // Chatty answers every line, even an over-long one, and never looks at its words.
    if (d_ == dialect::chatty) {
      out_.replies.push_back(okAnswer);
    } else if (line.size() <= longestLine && (crlf || !strict_)) {
      if (auto s = wordState(line)) {
        light(s, i);
        // The OK follows any known word, even one that leaves the lamp unchanged; silent lights
        // without answering.
        if (d_ == dialect::words) out_.replies.push_back(okAnswer);
      }
    }
    line.clear();
  }

  // Only the byte before each LF counts: it is kept until the next byte.
  void strictLetter(std::uint8_t b, std::size_t i) {
    std::string& last = out_.after.line;
    if (b == '\n') {
      // "R\n" lights red, but "R\r\n" leaves '\r' as the kept byte, so nothing lights.
      if (last.size() == 1) light(letterState(static_cast<std::uint8_t>(last[0])), i);
      last.clear();
      return;
    }
    last.assign(1, static_cast<char>(b));
  }

  void light(std::optional<lamp> s, std::size_t i) {
    if (!s || *s == out_.after.now) return;
    out_.after.now = *s;
    // The stamp counts through the command's own byte: with 10 bytes received before and the
    // command at index 3, afterBytes is 14.
    out_.changes.push_back({*s, base_ + i + 1});
  }

  dialect d_;
  std::size_t base_;
  bool strict_;
  heard out_;
};

}  // namespace

std::optional<dialect> dialectNamed(const std::string& name) {
  for (const auto& n : dialectNames)
    if (name == n.name) return n.d;
  return std::nullopt;
}

const char* nameOf(dialect d) {
  for (const auto& n : dialectNames)
    if (n.d == d) return n.name;
  return "?";
}

const char* nameOf(lamp l) {
  switch (l) {
    case lamp::off: return "off";
    case lamp::red: return "red";
    case lamp::green: return "green";
    case lamp::blue: return "blue";
    case lamp::yellow: return "yellow";
    case lamp::white: return "white";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, lamp l) { return os << nameOf(l); }

heard hear(dialect d, firmware before, std::span<const std::uint8_t> bytes, std::size_t receivedBefore,
           bool strict) {
  listener l(d, std::move(before), receivedBefore, strict);
  for (std::size_t i = 0; i < bytes.size(); ++i) l.byte(bytes[i], i);
  return std::move(l).result();
}

}  // namespace lampsim
