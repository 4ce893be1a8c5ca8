// The closing verdict of a sweep: what the technician's answer to "at which
// number did the light change?" means, and the lines that record it. Kept
// apart from the port and the console so every kind of answer can be checked
// on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "logtexts.h"
#include "options.h"

namespace quorvel {

// The speeds the advice after an empty answer offers besides the default,
// in the order a technician should try them: the common fast one first,
// then the others lamp boards are sold with.
inline constexpr std::array<std::int64_t, 4> speedsToTry = {115200, 19200, 57600, 38400};

struct verdict {
  enum kind {
    row,       // the answer names a row of the swept list
    ownWords,  // anything else that is not empty, recorded as typed
    nothing,   // an empty answer: the light never changed
    noAnswer,  // the input ended before a line was typed: nobody answered
    notSent,   // the answer names a row whose write failed: no verdict
  };
  kind what = nothing;
  std::size_t number = 0;  // for row and notSent: 1..count
  std::string words;       // for ownWords: the trimmed answer
};

// Decides what an answer, as readLine gave it, means for a list of count
// rows. The answer is trimmed of white space first; a row is named by a
// signed decimal integer ("+7", "007") within 1..count and the signed 64-bit
// range. Nothing but white space is the empty answer when its line was ended
// (Enter), and no answer at all when the input ended instead.
verdict decideVerdict(std::string_view answer, std::size_t count);

// The same over a sweep that knows which rows went out (one flag per row of
// the swept list): a number that names a row whose write failed is notSent.
verdict decideVerdict(std::string_view answer, const std::vector<bool>& wentOut);

// What the sweep saw that the advice after an empty answer depends on.
struct sweepSeen {
  std::int64_t speed = defaultBaud;  // the -baud of the run
  std::vector<bool> wentOut{};       // one flag per row; empty when all went out
  bool boardAnswered = false;        // readable answers came under the rows
};

// True when bytes that came in an answer window read as the board's own
// words rather than line noise (a wrong speed turns text into noise): at
// least two bytes, three quarters of them printable ASCII, CR, LF or TAB,
// and at least two of them visible characters.
bool readableAnswer(std::span<const std::uint8_t> bytes);

// The log lines that record a verdict over the swept list. portName fills
// the advice after an empty answer; off chooses the advice of the search for
// the switch-off command. Own words are logged as text a reader can see
// whole: valid UTF-8, control characters written as escapes. An empty
// answer gets advice that fits what the sweep saw: rows that did not go out
// make it count for nothing; readable answers point to manual mode at this
// speed; else the other speeds of the list, never the one the run used.
std::vector<std::string> verdictLines(const verdict& v, const std::vector<candidate>& list, bool off,
                                      std::string_view portName, const sweepSeen& seen = {});

}  // namespace quorvel
