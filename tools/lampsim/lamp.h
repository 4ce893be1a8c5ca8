// The lamp board's firmware without its line: what a dialect makes of the
// bytes it hears, as a pure function. The board's poll loop (board.cpp) only
// moves bytes and time around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lampsim {

using Bytes = std::vector<std::uint8_t>;

// Which commands the board understands.
enum class dialect {
  words,    // the exact words RED, GREEN, BLUE, OFF, ON (white) ended by CR LF or LF; answers "OK\r\n"
  letters,  // single letters R, G, B, Y, W light, O switches off; no answer
  binary,   // raw bytes 01 red, 02 green, 03 blue, 00 off; answers 06 (ACK)
  chatty,   // every line (ended by LF) gets "OK\r\n"; the lamp never changes
  silent,   // like words, but never answers anything
};

// The dialect for a name ("words", "letters", ...), or nothing.
std::optional<dialect> dialectNamed(const std::string& name);
const char* nameOf(dialect d);

// What the lamp shows.
enum class lamp { off, red, green, blue, yellow, white };

// "off", "red", "green", "blue", "yellow", "white": the words of lampsim's
// state file.
const char* nameOf(lamp l);
std::ostream& operator<<(std::ostream& os, lamp l);

// One change of the lamp, with the count of bytes received when it happened.
// A command that leaves the lamp as it was (RED while red) is no change.
struct change {
  lamp state = lamp::off;
  std::size_t afterBytes = 0;  // bytes received up to and including the command
  bool operator==(const change&) const = default;
};

// What the board carries from one chunk of bytes to the next.
struct firmware {
  lamp now = lamp::off;
  std::string line;  // a line-based dialect's unfinished line; a strict letter board's last byte
  bool operator==(const firmware&) const = default;
};

// What one chunk of bytes did: the firmware afterwards, the lamp's changes
// and the replies, each in order.
struct heard {
  firmware after;
  std::vector<change> changes;
  std::vector<Bytes> replies;
};

// The dialect's answer to bytes that arrive after receivedBefore others,
// with the firmware as it was. A line longer than longestLine is no command
// of any board: it is dropped whole.
//
// A strict firmware takes one exact form of each command, so that of two
// forms that differ only in their line end just one acts:
//   words, silent  the word ended by CR LF; a line ended by LF alone is no
//                  command (and gets no answer)
//   letters        a letter with an LF right after it (R LF): the bare
//                  letter and R CR LF do nothing; the letter is the one
//                  byte before the LF, whatever came before it
//   binary         as ever: each command is one byte
//   chatty         as ever: it answers every line and lights nothing
heard hear(dialect d, firmware before, std::span<const std::uint8_t> bytes, std::size_t receivedBefore,
           bool strict = false);

constexpr std::size_t longestLine = 256;

}  // namespace lampsim
