/*
 * Reads quorvel's log lines back into values. split cuts each printf-style text into literals and
 * verb letters, and pat splits them all once. fields matches a line against such a pattern by
 * backtracking. trailingRendering recognises the quoted projection and hex list that can close a
 * line. The line readers are built on these and return views into the text they are given.
 */
#include "logline.h"

#include <algorithm>
#include <charconv>

#include "logtexts.h"

namespace logbook {

namespace t = quorvel::texts;

// Literals and verbs alternate, with one more literal than verbs: "%3d. [%s]" gives "", ". [", "]"
// and d, s. Flags '-' and digits are skipped. A '%' with no letter after it ends the scan, and it
// stays in the last literal.
pattern split(std::string_view fmt) {
  pattern p;
  std::size_t from = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    std::size_t j = i + 1;
    while (j < fmt.size() && (fmt[j] == '-' || (fmt[j] >= '0' && fmt[j] <= '9'))) ++j;
    if (j >= fmt.size()) break;
    p.lits.push_back(fmt.substr(from, i - from));
    p.verbs.push_back(fmt[j]);
    from = j + 1;
    i = j;
  }
  p.lits.push_back(fmt.substr(from));
  return p;
}

// Leading blanks, one sign, then at least one digit. The length is not bounded; a value too large
// for an int64 is left for integer to refuse.
bool isInteger(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);  // %3d pads on the left
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> integer(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // from_chars takes '-' but not '+'. Trailing text or a value outside int64 gives nullopt.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

namespace {

// For value k, each place where the next literal occurs is tried in turn, nearest first. A try
// that fails further on is undone by decrementing n. "%s - %s" against "a - b - c" gives "a" and
// "b - c".
bool fieldsFrom(const pattern& p, std::size_t k, std::string_view rest, values& out) {
  if (k == p.verbs.size()) return rest.empty();
  // A pattern with more values than out.v can hold never matches.
  if (out.n == out.v.size()) return false;
  std::string_view after = p.lits[k + 1];
  auto take = [&](std::size_t len) {
    std::string_view f = rest.substr(0, len);
    // A %d value that does not read as an integer rejects this split.
    if (p.verbs[k] == 'd' && !isInteger(f)) return false;
    out.v[out.n++] = f;
    if (fieldsFrom(p, k + 1, rest.substr(len + after.size()), out)) return true;
    --out.n;
    return false;
  };
  if (k + 1 == p.verbs.size()) {  // the last value: the fixed end must close the line
    return rest.size() >= after.size() && rest.ends_with(after) && take(rest.size() - after.size());
  }
  // Later occurrences are tried too, so a value may itself contain the literal that follows it.
  for (std::size_t at = rest.find(after); at != std::string_view::npos; at = rest.find(after, at + 1))
    if (take(at)) return true;
  return false;
}

// Only upper-case digits are read; lower case gives -1.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "52 45 44" back to its bytes: exactly what quote writes, nothing looser.
std::optional<Bytes> fromHexList(std::string_view s) {
  // n bytes take 3n-1 characters ("52 45" is 5 characters for 2 bytes), so any other length is
  // refused, and so is empty text.
  if (s.empty() || (s.size() + 1) % 3 != 0) return std::nullopt;
  Bytes out;
  out.reserve((s.size() + 1) / 3);
  for (std::size_t i = 0; i < s.size(); i += 3) {
    int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
    // Every pair but the last must be followed by one blank.
    if (hi < 0 || lo < 0 || (i + 2 < s.size() && s[i + 2] != ' ')) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

}  // namespace

// The first literal must open the line. The values are views into line and live only as long as it
// does.
std::optional<values> fields(const pattern& p, std::string_view line) {
  if (!line.starts_with(p.lits[0])) return std::nullopt;
  values out;
  if (!fieldsFrom(p, 0, line.substr(p.lits[0].size()), out)) return std::nullopt;
  return out;
}

// The hex list in the last square brackets gives the bytes; the line must
// then end with exactly what quote makes of them: the projection in double
// quotes (a byte 20..7E as itself, '"' and '\\' after a backslash, any other
// byte as '.'), two blanks, the list. Checked in place: a log holds
// thousands of these.
std::optional<std::pair<std::size_t, Bytes>> trailingRendering(std::string_view line) {
  // No bytes means no hex pair to read back, so that rendering is compared whole.
  static const std::string none = text::quote({});
  if (line.ends_with(none)) return std::pair{line.size() - none.size(), Bytes{}};
  if (!line.ends_with(']')) return std::nullopt;
  auto open = line.rfind('[');
  if (open == std::string_view::npos) return std::nullopt;
  // The text between the last '[' and the closing ']'; a bracket earlier in the line does not
  // matter.
  auto bytes = fromHexList(line.substr(open + 1, line.size() - open - 2));
  if (!bytes) return std::nullopt;
  // Two quotes plus one character per byte, and two for '"' and '\\'. Bytes 41 22 give 2+1+2 = 5:
  // "A\"".
  std::size_t projection = 2;
  for (auto b : *bytes) projection += b == '"' || b == '\\' ? 2 : 1;
  // Checking for room first keeps the reads below inside line.
  if (open < projection + 2 || line.substr(open - 2, 2) != "  ") return std::nullopt;
  // The opening quote must be here, and this is the offset returned as the rendering's start.
  std::size_t start = open - 2 - projection, at = start;
  if (line[at++] != '"') return std::nullopt;
  for (auto b : *bytes) {
    if (b == '"' || b == '\\') {
      if (line[at] != '\\' || line[at + 1] != static_cast<char>(b)) return std::nullopt;
      at += 2;
    } else if (line[at++] != (b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.')) {
      return std::nullopt;
    }
  }
  // After the loop, at sits just before the two blanks, where the closing quote belongs.
  if (line[at] != '"') return std::nullopt;
  return std::pair{start, std::move(*bytes)};
}

// Only text that is nothing but a rendering; anything in front of it gives nullopt.
std::optional<Bytes> rendering(std::string_view text) {
  auto r = trailingRendering(text);
  if (!r || r->first != 0) return std::nullopt;
  return std::move(r->second);
}

// Every pattern is split once, on the first call, into a static that later calls share.
const patterns& pat() {
  // Filled by name: a text added to the list can't swap two others.
  static const patterns p = {
      .listFailed = split(t::listFailed),
      .listFailedSysfs = split(t::listFailedSysfs),
      .portLine = split(t::portLine),
      .taking = split(t::taking),
      .openFailed = split(t::openFailed),
      .opened = split(t::opened),
      .sending = split(t::sending),
      .notSent = split(t::notSent),
      .answer = split(t::answer),
      .listening = split(t::listening),
      .greeted = split(t::greeted),
      .row = split(t::row),
      .rowNotSent = split(t::rowNotSent),
      .rowAnswer = split(t::rowAnswer),
      .recorded = split(t::recorded),
      .ownWords = split(t::ownWords),
      .offNothing3 = split(t::offNothing3),
      .speedNothing1 = split(t::speedNothing1),
      .replSent = split(t::replSent),
      .replAnswer = split(t::replAnswer),
      .takingLinux = split(t::takingLinux),
      .rowWasNotSent = split(t::rowWasNotSent),
      .nothingSent1 = split(t::nothingSent1),
      .portStopped = split(t::portStopped),
      .logCut = split(t::logCut),
      .notCounted = split(t::notCounted),
      .lightingNotSent = split(t::lightingNotSent),
      .doneMovedTo = split(t::doneMovedTo),
      .replCut = split(t::replCut),
      .moreBytes = split(t::moreBytes),
      .speedNothing2 = split(t::speedNothing2),
  };
  return p;
}

// The text after the indent up to the first blank is the name, and what follows the padding is the
// rest. Any text longer than the indent and starting with it is accepted.
std::optional<listedPort> portLine(std::string_view text) {
  std::string_view indent = pat().portLine.lits[0];
  if (!text.starts_with(indent) || text.size() <= indent.size()) return std::nullopt;
  std::string_view rest = text.substr(indent.size());
  std::string_view name = rest.substr(0, rest.find(' '));
  rest.remove_prefix(name.size());
  // The name is padded to six characters, then one blank.
  std::size_t pad = (text::codePoints(name) < 6 ? 6 - text::codePoints(name) : 0) + 1;
  while (pad > 0 && rest.starts_with(' ')) rest.remove_prefix(1), --pad;
  return listedPort{name, rest};
}

// The number comes before the first ". [". The bracketed part ends at the first "] ", so it cannot
// contain one, though the label can.
std::optional<numberedRow> rowLine(std::string_view text) {
  auto tail = trailingRendering(text);
  if (!tail) return std::nullopt;
  std::string_view head = text.substr(0, tail->first);
  const auto& lits = pat().row.lits;  // "", ". [", "] ", " ", ""
  auto dot = head.find(lits[1]);
  if (dot == std::string_view::npos || !isInteger(head.substr(0, dot)) || !head.ends_with(lits[3]))
    return std::nullopt;
  auto n = integer(head.substr(0, dot));
  std::string_view rest = head.substr(dot + lits[1].size());
  auto close = rest.find(lits[2]);
  if (!n || close == std::string_view::npos) return std::nullopt;
  std::string_view label = rest.substr(close + lits[2].size());
  if (label.size() < lits[3].size()) return std::nullopt;
  label.remove_suffix(lits[3].size());
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return numberedRow{*n, rest.substr(0, close), label, std::move(tail->second)};
}

std::optional<recordedRow> recordedLine(std::string_view text) {
  const pattern& p = pat().recorded;
  // fields only checks the whole shape here; the values are cut from the end instead.
  if (!fields(p, text)) return std::nullopt;
  // The values are found from the end: the rendering, then " → ", then the
  // dialect up to the first "] ".
  auto tail = trailingRendering(text);
  std::string_view arrow = p.lits[2];
  if (!tail) return std::nullopt;
  std::string_view head = text.substr(0, tail->first);
  if (!head.ends_with(arrow)) return std::nullopt;
  head.remove_suffix(arrow.size());
  head.remove_prefix(p.lits[0].size());
  auto close = head.find(p.lits[1]);
  if (close == std::string_view::npos) return std::nullopt;
  return recordedRow{head.substr(0, close), head.substr(close + p.lits[1].size()), std::move(tail->second)};
}

// A UTF-8 mark is skipped. The text is accepted when it is a prefix of an opening line or starts
// with one, so a short first piece of a file can already be judged. Empty text never is.
bool startsLikeALog(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.empty()) return false;
  for (std::string_view first : {pat().listFailed.lits[0], pat().listFailedSysfs.lits[0], t::registryEmpty,
                                 t::sysfsEmpty, t::portsFound, t::noPorts[0]})
    if (first.starts_with(text) || text.starts_with(first)) return true;
  return false;
}

bool isDone(std::string_view text) {
  static const pattern doneIn = split(t::doneIn);
  // The fixed closing texts, or one of two patterns that carry values.
  return text == t::done || text == t::doneUnnamed || text == t::doneMoved || fields(doneIn, text) ||
         fields(pat().doneMovedTo, text);
}

// A rendering, optionally followed by a count of bytes not shown; without a count, extra is 0.
std::optional<window> windowRendering(std::string_view text) {
  // The count comes last: " … и ещё " digits " байт".
  const pattern& more = pat().moreBytes;
  std::int64_t extra = 0;
  if (text.ends_with(more.lits[1])) {
    auto at = text.rfind(more.lits[0]);
    if (at != std::string_view::npos) {
      std::string_view count = text.substr(at + more.lits[0].size());
      count.remove_suffix(more.lits[1].size());
      auto n = isInteger(count) ? integer(count) : std::nullopt;
      // The count is used only when it is positive and the text before it is a rendering by
      // itself. Otherwise the whole text must be a rendering.
      if (n && *n > 0 && rendering(text.substr(0, at))) {
        extra = *n;
        text = text.substr(0, at);
      }
    }
  }
  auto b = rendering(text);
  if (!b) return std::nullopt;
  return window{std::move(*b), extra};
}

}  // namespace logbook
