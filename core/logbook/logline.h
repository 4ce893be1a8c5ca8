// Reading a line of quorvel.log back by the very texts quorvel wrote it with
// (logtexts.h): a format's fixed parts and values, the rendering of bytes
// that ends many lines, and the lines whose values need more than that (a
// listed port, a numbered row, the recorded verdict). Each function looks at
// one line and keeps nothing; what a run's lines mean together is the
// reader's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "text.h"

namespace logbook {

using Bytes = text::Bytes;

// The fixed parts of a printf-style format around its verbs:
// "Открыт %s на %d бод." gives "Открыт ", " на ", " бод.".
struct pattern {
  std::vector<std::string_view> lits;
  std::vector<char> verbs;  // 's', 'v' or 'd'
};
pattern split(std::string_view fmt);

// A decimal integer as %d wrote it (padded on the left, signed or not).
bool isInteger(std::string_view s);
std::optional<std::int64_t> integer(std::string_view s);

// The values of a line printed with a format (at most four).
struct values {
  std::array<std::string_view, 4> v{};
  std::size_t n = 0;
  std::string_view operator[](std::size_t i) const { return v[i]; }
};
// The values when the line is the format's, else nothing. Where a value is
// followed by fixed text that also occurs inside the value, the first
// occurrence ends it (a port name holds no ": ").
std::optional<values> fields(const pattern& p, std::string_view line);

// A rendering of bytes (quote) that ends the line: where it starts, and its
// bytes.
std::optional<std::pair<std::size_t, Bytes>> trailingRendering(std::string_view line);
// A text that is exactly one rendering: its bytes.
std::optional<Bytes> rendering(std::string_view text);

// The formats of the log's lines that carry values, split once.
struct patterns {
  pattern listFailed, listFailedSysfs, portLine, taking, openFailed, opened, sending, notSent, answer,
      listening, greeted, row, rowNotSent, rowAnswer, recorded, ownWords, offNothing3, speedNothing1,
      replSent, replAnswer, takingLinux, rowWasNotSent, nothingSent1, portStopped, logCut, notCounted,
      lightingNotSent, doneMovedTo, replCut, moreBytes, speedNothing2;
};
const patterns& pat();

// A read window's rendering as a line ends with it: the bytes kept, and the
// count of bytes that came beyond them (" … и ещё N байт" after the
// rendering; 0 when it is not there).
struct window {
  Bytes bytes;
  std::int64_t more = 0;
};
std::optional<window> windowRendering(std::string_view text);

// The closing line of a sweep or of manual mode, in any of its forms (the
// log beside the program, in the folder it names, in a folder that can't be
// named, or moved during the run).
bool isDone(std::string_view text);

// A port under "Найденные порты:": its name and the detail beside it.
struct listedPort {
  std::string_view name, detail;
};
std::optional<listedPort> portLine(std::string_view text);

// A numbered row of the sweep: "%3d. [dialect] label…padding rendering".
struct numberedRow {
  std::int64_t number = 0;
  std::string_view dialect, label;
  Bytes bytes;
};
std::optional<numberedRow> rowLine(std::string_view text);

// The recorded verdict: "ЗАПИСАНО: лампа отвечает на [dialect] label → rendering".
struct recordedRow {
  std::string_view dialect, label;
  Bytes bytes;
};
std::optional<recordedRow> recordedLine(std::string_view text);

// Whether an unfinished first line is the start of one of the lines a log
// can begin with: a log cut inside its first line is still a log.
bool startsLikeALog(std::string_view text);

}  // namespace logbook
