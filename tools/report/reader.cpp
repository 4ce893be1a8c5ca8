#include "reader.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "format.h"
#include "logtexts.h"
#include "render.h"
#include "text.h"

namespace report {

namespace t = quorvel::texts;

namespace {

// A run's log never keeps more numbered rows than its catalogue has; this
// bounds what a strange file can make the reader hold for the verdict's number.
constexpr std::size_t rowsKept = 1000;
// The port list of a run is at most 64 ports (or 32 probed).
constexpr std::size_t portsKept = 256;

// The fixed parts of a printf-style format around its verbs:
// "Открыт %s на %d бод." gives "Открыт ", " на ", " бод.".
struct pattern {
  std::vector<std::string_view> lits;
  std::vector<char> verbs;  // 's', 'v' or 'd'
};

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

bool isInteger(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);  // %3d pads on the left
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> integer(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The values of a line printed with fmt (at most four).
struct values {
  std::array<std::string_view, 4> v{};
  std::size_t n = 0;
  std::string_view operator[](std::size_t i) const { return v[i]; }
};

// Where a value is followed by fixed text that also occurs inside the
// value, the first occurrence ends it (a port name holds no ": ").
bool fieldsFrom(const pattern& p, std::size_t k, std::string_view rest, values& out) {
  if (k == p.verbs.size()) return rest.empty();
  if (out.n == out.v.size()) return false;
  std::string_view after = p.lits[k + 1];
  auto take = [&](std::size_t len) {
    std::string_view f = rest.substr(0, len);
    if (p.verbs[k] == 'd' && !isInteger(f)) return false;
    out.v[out.n++] = f;
    if (fieldsFrom(p, k + 1, rest.substr(len + after.size()), out)) return true;
    --out.n;
    return false;
  };
  if (k + 1 == p.verbs.size()) {  // the last value: the fixed end must close the line
    return rest.size() >= after.size() && rest.ends_with(after) && take(rest.size() - after.size());
  }
  for (std::size_t at = rest.find(after); at != std::string_view::npos; at = rest.find(after, at + 1))
    if (take(at)) return true;
  return false;
}

std::optional<values> fields(const pattern& p, std::string_view line) {
  if (!line.starts_with(p.lits[0])) return std::nullopt;
  values out;
  if (!fieldsFrom(p, 0, line.substr(p.lits[0].size()), out)) return std::nullopt;
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "52 45 44" back to its bytes: exactly what quote writes, nothing looser.
std::optional<Bytes> fromHexList(std::string_view s) {
  if (s.empty() || (s.size() + 1) % 3 != 0) return std::nullopt;
  Bytes out;
  out.reserve((s.size() + 1) / 3);
  for (std::size_t i = 0; i < s.size(); i += 3) {
    int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
    if (hi < 0 || lo < 0 || (i + 2 < s.size() && s[i + 2] != ' ')) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// A rendering that ends the line: where it starts, and its bytes. The hex
// list in the last square brackets gives the bytes; the line must then end
// with exactly what quote makes of them: the projection in double quotes
// (a byte 20..7E as itself, '"' and '\\' after a backslash, any other byte
// as '.'), two blanks, the list. Checked in place: a log holds thousands of
// these.
std::optional<std::pair<std::size_t, Bytes>> trailingRendering(std::string_view line) {
  static const std::string none = quorvel::quote({});
  if (line.ends_with(none)) return std::pair{line.size() - none.size(), Bytes{}};
  if (!line.ends_with(']')) return std::nullopt;
  auto open = line.rfind('[');
  if (open == std::string_view::npos) return std::nullopt;
  auto bytes = fromHexList(line.substr(open + 1, line.size() - open - 2));
  if (!bytes) return std::nullopt;
  std::size_t projection = 2;
  for (auto b : *bytes) projection += b == '"' || b == '\\' ? 2 : 1;
  if (open < projection + 2 || line.substr(open - 2, 2) != "  ") return std::nullopt;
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
  if (line[at] != '"') return std::nullopt;
  return std::pair{start, std::move(*bytes)};
}

std::optional<Bytes> rendering(std::string_view text) {
  auto r = trailingRendering(text);
  if (!r || r->first != 0) return std::nullopt;
  return std::move(r->second);
}

struct patterns {
  pattern listFailed = split(t::listFailed), listFailedSysfs = split(t::listFailedSysfs),
          portLine = split(t::portLine), taking = split(t::taking), openFailed = split(t::openFailed),
          opened = split(t::opened), sending = split(t::sending), notSent = split(t::notSent),
          answer = split(t::answer), listening = split(t::listening), greeted = split(t::greeted),
          row = split(t::row), rowNotSent = split(t::rowNotSent), rowAnswer = split(t::rowAnswer),
          recorded = split(t::recorded), ownWords = split(t::ownWords), offNothing3 = split(t::offNothing3),
          speedNothing1 = split(t::speedNothing1), replSent = split(t::replSent),
          replAnswer = split(t::replAnswer);
};

const patterns& pat() {
  static const patterns p;
  return p;
}

// The part of a log the reader is in.
enum class phase {
  start,       // nothing read yet
  listing,     // the registry's error or the probe note: the list follows
  ports,       // under "Найденные порты:"
  noPorts,     // inside the four lines that say there is no port
  afterList,   // the list is complete; a choice, an open or the end follows
  openFailed,  // the advice line follows
  opened,      // the port is open; a mode follows
  send,
  manual,
  sweep,
  finished,  // the run's last line has been read
  notALog,
};

struct knownRow {
  std::string dialect, label;
  Bytes bytes;
};

// What a reader knows between two lines.
struct readerState {
  record r;
  phase at = phase::start;
  std::size_t noPortsSeen = 0;
  bool blankAfterList = false;
  struct listed {
    std::string name, detail;
  };
  std::vector<listed> list;
  std::vector<knownRow> rows;
  std::size_t lastRow = 0;  // the row (or command) that answers belong to
  bool asked = false;       // the sweep's closing question has been read
};

void beginMode(readerState& s, phase ph, stage st) {
  s.at = ph;
  s.r.reached = st;
}

// A command (or row) was counted as sent when its own line came; the line
// after it says it was not. The first error is the one kept.
void notSent(record& r, std::string_view error) {
  if (r.sent > 0) --r.sent;
  ++r.notSent;
  if (r.notSentError.empty()) r.notSentError = error;
}

void endAs(readerState& s, ending e) {
  s.r.end = e;
  s.at = phase::finished;
}

// The port list, up to the line that opens the port or ends the run.
void listLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const patterns& p = pat();
  switch (s.at) {
    case phase::start:
      if (fields(p.listFailed, text) || fields(p.listFailedSysfs, text)) s.at = phase::listing;
      else if (text == t::registryEmpty || text == t::sysfsEmpty) s.at = phase::listing;
      else if (text == t::portsFound) s.at = phase::ports;
      else if (text == t::noPorts[0]) s.at = phase::noPorts, s.noPortsSeen = 1;
      else s.at = phase::notALog;
      return;

    case phase::listing:
      if (text == t::registryEmpty || text == t::sysfsEmpty) return;
      if (text == t::portsFound) s.at = phase::ports;
      else if (text == t::noPorts[0]) s.at = phase::noPorts, s.noPortsSeen = 1;
      return;

    case phase::noPorts:
      if (text == t::noPorts[s.noPortsSeen] && ++s.noPortsSeen == t::noPorts.size()) s.at = phase::afterList;
      return;

    case phase::ports:
      if (text.starts_with(p.portLine.lits[0]) && text.size() > p.portLine.lits[0].size()) {
        std::string_view rest = text.substr(p.portLine.lits[0].size());
        std::string_view name = rest.substr(0, rest.find(' '));
        rest.remove_prefix(name.size());
        // The name is padded to six characters, then one blank.
        std::size_t pad = (text::codePoints(name) < 6 ? 6 - text::codePoints(name) : 0) + 1;
        while (pad > 0 && rest.starts_with(' ')) rest.remove_prefix(1), --pad;
        if (s.list.size() < portsKept) s.list.push_back({std::string(name), std::string(rest)});
        return;
      }
      if (s.list.empty()) return;  // a heading with no port under it: nothing else can follow
      s.at = phase::afterList;
      [[fallthrough]];

    case phase::afterList:
      if (text.empty()) {
        s.blankAfterList = true;
      } else if (text == t::nothingToTry) {
        endAs(s, ending::noPort);
      } else if (auto f = fields(p.taking, text)) {
        r.port = (*f)[0];
        r.chosen = true;
        for (const auto& l : s.list)
          if (l.name == r.port) r.portDetail = l.detail;
        r.reached = stage::open;
      } else if (auto f = fields(p.openFailed, text)) {
        r.port = (*f)[0];
        r.openError = (*f)[1];
        beginMode(s, phase::openFailed, stage::open);
      } else if (auto f = fields(p.opened, text)) {
        r.port = (*f)[0];
        r.baud = integer((*f)[1]);
        beginMode(s, phase::opened, stage::open);
      }
      return;
    default: return;
  }
}

// The port is open: which mode the next line starts.
void openedLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const patterns& p = pat();
  if (auto f = fields(p.sending, text)) {
    if (auto b = rendering((*f)[0])) r.sentBytes = std::move(*b);
    r.sent = 1;
    s.lastRow = 1;
    beginMode(s, phase::send, stage::send);
  } else if (text == t::replHelp[0]) {
    beginMode(s, phase::manual, stage::manual);
  } else if (fields(p.listening, text)) {
    beginMode(s, phase::sweep, stage::sweep);
  }
}

// The one-shot send.
void sendLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const patterns& p = pat();
  if (auto f = fields(p.notSent, text)) {
    r.sent = 0;
    r.notSent = 1;
    r.notSentError = (*f)[0];
  } else if (auto f = fields(p.answer, text)) {
    auto b = rendering((*f)[0]);
    if (!b) return;  // cut inside the rendering
    if (!b->empty()) r.answers.push_back({1, std::move(*b)});
    endAs(s, ending::send);
  }
}

// The last line of a sweep or of manual mode, in either of its forms.
bool isDone(std::string_view text) {
  static const pattern doneIn = split(t::doneIn);
  return text == t::done || fields(doneIn, text);
}

// Manual mode: each command, its answer, a failed send.
void manualLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const patterns& p = pat();
  if (auto f = fields(p.replSent, text); f && rendering((*f)[0])) {
    ++r.sent;
    s.lastRow = r.sent + r.notSent;
  } else if (auto f = fields(p.replAnswer, text)) {
    if (auto b = rendering((*f)[0])) r.answers.push_back({s.lastRow, std::move(*b)});
  } else if (auto f = fields(p.notSent, text)) {
    notSent(r, (*f)[0]);
  } else if (isDone(text)) {
    endAs(s, ending::manual);
  }
}

// After the closing question: the verdict and its advice, then the last line.
void verdictLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const patterns& p = pat();
  if (auto f = fields(p.recorded, text)) {
    // The values are found from the end: the rendering, then " → ",
    // then the dialect up to the first "] ".
    auto tail = trailingRendering(text);
    std::string_view arrow = p.recorded.lits[2];
    if (!tail) return;
    std::string_view head = text.substr(0, tail->first);
    if (!head.ends_with(arrow)) return;
    head.remove_suffix(arrow.size());
    head.remove_prefix(p.recorded.lits[0].size());
    auto close = head.find(p.recorded.lits[1]);
    if (close == std::string_view::npos) return;
    verdictFound v;
    v.what = verdictFound::row;
    v.off = r.reached == stage::offSweep;
    v.dialect = head.substr(0, close);
    v.label = head.substr(close + p.recorded.lits[1].size());
    v.bytes = std::move(tail->second);
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      if (s.rows[i].dialect == v.dialect && s.rows[i].label == v.label && s.rows[i].bytes == v.bytes) {
        v.number = i + 1;
        break;
      }
    r.verdict = std::move(v);
  } else if (auto f = fields(p.ownWords, text)) {
    r.verdict.emplace();
    r.verdict->what = verdictFound::ownWords;
    r.verdict->off = r.reached == stage::offSweep;
    r.verdict->words = (*f)[0];
  } else if (text == t::nothingChanged) {
    r.verdict.emplace();
    r.verdict->what = verdictFound::nothing;
    r.verdict->off = r.reached == stage::offSweep;
  } else if (isDone(text)) {
    endAs(s, r.reached == stage::offSweep ? ending::offSweep : ending::sweep);
  }
}

// The sweep up to its closing question: greeting, numbered rows, answers.
void sweepLine(readerState& s, std::string_view text) {
  record& r = s.r;
  const patterns& p = pat();
  if (s.asked) return verdictLine(s, text);
  if (auto f = fields(p.greeted, text)) {
    if (auto b = rendering((*f)[0])) r.greeting = std::move(*b);
  } else if (text == t::lightingFirst) {
    r.reached = stage::offSweep;
  } else if (auto f = fields(p.rowAnswer, text)) {
    if (auto b = rendering((*f)[0])) r.answers.push_back({s.lastRow, std::move(*b)});
  } else if (auto f = fields(p.rowNotSent, text)) {
    notSent(r, (*f)[0]);
  } else if (text == t::question) {
    s.asked = true;
  } else if (auto tail = trailingRendering(text)) {
    // A numbered row: "%3d. [dialect] label…padding rendering".
    std::string_view head = text.substr(0, tail->first);
    const auto& lits = p.row.lits;  // "", ". [", "] ", " ", ""
    auto dot = head.find(lits[1]);
    if (dot == std::string_view::npos || !isInteger(head.substr(0, dot)) || !head.ends_with(lits[3])) return;
    auto n = integer(head.substr(0, dot));
    std::string_view rest = head.substr(dot + lits[1].size());
    auto close = rest.find(lits[2]);
    if (!n || close == std::string_view::npos) return;
    std::string_view label = rest.substr(close + lits[2].size());
    if (label.size() < lits[3].size()) return;
    label.remove_suffix(lits[3].size());
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    ++r.sent;
    s.lastRow = static_cast<std::size_t>(*n > 0 ? *n : 0);
    if (s.rows.size() < rowsKept && static_cast<std::size_t>(*n) == s.rows.size() + 1)
      s.rows.push_back({std::string(rest.substr(0, close)), std::string(label), std::move(tail->second)});
  }
}
}  // namespace

struct logReader::state : readerState {};

logReader::logReader(std::string file) : s_(std::make_unique<state>()) { s_->r.file = std::move(file); }
logReader::~logReader() = default;

void logReader::feed(std::string_view bytes) {
  if (bad_ || s_->at == phase::notALog) return;
  if (!bytes.empty()) any_ = true;
  while (!bytes.empty()) {
    auto lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      partial_.append(bytes);
      return;
    }
    if (partial_.empty()) {
      line(bytes.substr(0, lf), true);
    } else {
      partial_.append(bytes.substr(0, lf));
      std::string whole = std::move(partial_);
      partial_.clear();
      line(whole, true);
    }
    bytes.remove_prefix(lf + 1);
    if (bad_ || s_->at == phase::notALog) return;
  }
}

void logReader::line(std::string_view text, bool terminated) {
  if (first_) {
    first_ = false;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  }
  if (terminated && text.ends_with('\r')) text.remove_suffix(1);
  if (!text::validUtf8(text)) {
    bad_ = true;
    return;
  }

  readerState& s = *s_;
  switch (s.at) {
    case phase::start:
    case phase::listing:
    case phase::noPorts:
    case phase::ports:
    case phase::afterList: return listLine(s, text);
    case phase::openFailed: s.r.advice = text; return endAs(s, ending::openFailed);
    case phase::opened: return openedLine(s, text);
    case phase::send: return sendLine(s, text);
    case phase::manual: return manualLine(s, text);
    case phase::sweep: return sweepLine(s, text);
    case phase::finished:
    case phase::notALog: return;
  }
}

// Whether an unfinished first line is the start of one of the lines a log
// can begin with: a log cut inside its first line is still a log.
bool startsLikeALog(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.empty()) return false;
  for (std::string_view first : {split(t::listFailed).lits[0], split(t::listFailedSysfs).lits[0],
                                 t::registryEmpty, t::sysfsEmpty, t::portsFound, t::noPorts[0]})
    if (first.starts_with(text) || text.starts_with(first)) return true;
  return false;
}

record logReader::finish() {
  bool cutTail = false;
  if (!bad_ && s_->at != phase::notALog && !partial_.empty()) {
    // The last line has no line end: a mail client may have dropped the
    // final LF, or the file was cut inside the line. The line counts only
    // when it completes the run; a line cut short could read as something
    // else ("Открыт COM5 на 96"). A character cut in two at the very end is
    // the cut, not a wrong encoding.
    std::string raw = std::move(partial_);
    partial_.clear();
    std::string whole = raw.substr(0, raw.size() - text::incompleteTail(raw));
    state before = *s_;
    phase was = s_->at;
    bool wasFirst = first_;
    line(whole, false);
    // A port line can't be told from one cut short; it counts, so a -list
    // log that lost its last line feed is still a -list log.
    bool completes = s_->at == phase::finished || (was == phase::noPorts && s_->at == phase::afterList) ||
                     (was == phase::ports && s_->at == phase::ports && s_->list.size() > before.list.size());
    if (!bad_ && !completes) {
      *s_ = std::move(before);
      cutTail = true;
      if (wasFirst && startsLikeALog(raw)) s_->at = phase::listing;
    }
  }

  record r = std::move(s_->r);
  if (bad_) {
    r.end = ending::unreadable;
    r.problem = "не UTF-8";
    return r;
  }
  if (!any_) {
    r.end = ending::empty;
    return r;
  }
  switch (s_->at) {
    case phase::finished: break;
    case phase::start:
    case phase::notALog: r.end = ending::notALog; break;
    case phase::ports: r.end = s_->list.empty() || cutTail ? ending::cutOff : ending::listOnly; break;
    case phase::afterList:
      r.end = s_->blankAfterList || cutTail || r.reached != stage::ports ? ending::cutOff : ending::listOnly;
      break;
    default: r.end = ending::cutOff; break;
  }
  return r;
}

bool logReader::done() const { return bad_ || s_->at == phase::notALog; }

record logReader::fail(std::string why) {
  record r = std::move(s_->r);
  r.end = ending::unreadable;
  r.problem = std::move(why);
  return r;
}

record readLog(std::string file, std::string_view bytes) {
  logReader reader(std::move(file));
  reader.feed(bytes);
  return reader.finish();
}

}  // namespace report
