/*
 * Writes the run line's start time, UTC offset and mark as fixed-width text, and parses that line
 * back into a record::runLine. The three writers each build one field. runLineOf splits the line
 * with the runStarted pattern, rejects any field whose shape or range differs from what the
 * writers produce, then computes the local seconds and the signed offset.
 */
#include "run_start.h"

#include <chrono>

#include "logline.h"
#include "logtexts.h"
#include "text.h"

namespace logbook {

namespace {

// Writes the absolute value, zero-padded on the left to width; offsetText writes the sign itself.
void put(std::string& out, int v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  for (int pad = width - static_cast<int>(digits.size()); pad > 0; --pad) out += '0';
  out += digits;
}

// Digits at s[at..at+n) as a number, or -1.
int digitsAt(std::string_view s, std::size_t at, std::size_t n) {
  // Checking the bounds first lets callers pass offsets without checking the field's length.
  if (at + n > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

std::string startText(const wallTime& t) {
  std::string out;
  put(out, t.year, 4);
  out += '-';
  put(out, t.month, 2);
  out += '-';
  put(out, t.day, 2);
  out += ' ';
  put(out, t.hour, 2);
  out += ':';
  put(out, t.minute, 2);
  out += ':';
  put(out, t.second, 2);
  return out;
}

std::string offsetText(int minutes) {
  std::string out(1, minutes < 0 ? '-' : '+');
  if (minutes < 0) minutes = -minutes;
  put(out, minutes / 60, 2);
  out += ':';
  put(out, minutes % 60, 2);
  return out;
}

std::string markText(std::uint32_t bits) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  // Fills from the right, one hex digit per nibble, so 0x1a2b gives "00001a2b".
  for (int i = 7; i >= 0; --i, bits >>= 4) out[static_cast<std::size_t>(i)] = digits[bits & 0xF];
  return out;
}

std::optional<record::runLine> runLineOf(std::string_view line) {
  static const pattern p = split(quorvel::texts::runStarted);
  auto f = fields(p, line);
  if (!f) return std::nullopt;
  std::string_view when = (*f)[0], offset = (*f)[1], version = (*f)[2], mark = (*f)[3];
  // "YYYY-MM-DD HH:MM:SS"
  if (when.size() != 19 || when[4] != '-' || when[7] != '-' || when[10] != ' ' || when[13] != ':' ||
      when[16] != ':')
    return std::nullopt;
  int v[6] = {digitsAt(when, 0, 4),  digitsAt(when, 5, 2),  digitsAt(when, 8, 2),
              digitsAt(when, 11, 2), digitsAt(when, 14, 2), digitsAt(when, 17, 2)};
  for (int x : v)
    if (x < 0) return std::nullopt;
  using namespace std::chrono;
  year_month_day ymd{year(v[0]), month(static_cast<unsigned>(v[1])), day(static_cast<unsigned>(v[2]))};
  // Allows a second of 60 for a leap second; ymd.ok() rejects dates like February 30.
  if (!ymd.ok() || v[3] > 23 || v[4] > 59 || v[5] > 60) return std::nullopt;
  // "+03:00", "-05:30"
  if (offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') || offset[3] != ':') return std::nullopt;
  int oh = digitsAt(offset, 1, 2), om = digitsAt(offset, 4, 2);
  if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
  if (version.empty() || version.find(' ') != std::string_view::npos || mark.size() != 8) return std::nullopt;
  for (char c : mark)
    if (text::hexValue(c) < 0) return std::nullopt;
  record::runLine r;
  // Days since 1970 times 86400 plus the time of day, so 1970-01-02 00:00:10 gives 86410.
  r.localSeconds = sys_days(ymd).time_since_epoch().count() * 86400LL + v[3] * 3600LL + v[4] * 60LL + v[5];
  // "-05:30" gives -330, so utcSeconds adds 19800.
  r.offsetMinutes = (offset[0] == '-' ? -1 : 1) * (oh * 60 + om);
  r.version = std::string(version);
  // Lower-casing lets a mark written in upper-case hex match the same run's mark.
  r.mark = text::lowerAscii(mark);
  return r;
}

}  // namespace logbook
