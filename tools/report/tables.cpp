#include "tables.h"

#include <string_view>
#include <vector>

#include "text.h"

namespace report {

namespace {

std::string answersText(const record& r, std::string_view between) {
  std::string out;
  for (const auto& a : r.answers) {
    if (!out.empty()) out += between;
    out += std::to_string(a.row) + ": " + text::hexPairs(a.bytes);
  }
  return out;
}

std::string_view verdictKey(const record& r) {
  if (!r.verdict) return "";
  switch (r.verdict->what) {
    case verdictFound::row: return "row";
    case verdictFound::ownWords: return "ownWords";
    case verdictFound::nothing: return "nothing";
  }
  return "";
}

// A spreadsheet cell holds 32,767 characters, counted in UTF-16 units (a
// character beyond U+FFFF takes two); a longer text would be cut there
// without a word, or spill into the next row. Cut here instead, on a
// character's edge, with a mark that says so and how long the text was.
std::string cellCut(std::string text) {
  constexpr std::size_t cellMax = 32767;
  if (text.size() <= cellMax) return text;  // never more units than bytes
  std::size_t units = 0, keep = 0;
  const std::size_t room = cellMax - 40;  // the mark fits in the rest
  for (std::size_t i = 0; i < text.size();) {
    auto step = text::utf8At(text, i);
    units += step.valid && step.cp > 0xFFFF ? 2 : 1;
    i += step.length;
    if (units <= room) keep = i;
  }
  if (units <= cellMax) return text;
  std::size_t chars = text::codePoints(text);  // what a person counts, not UTF-16 units
  text.resize(keep);
  return text + "… [обрезано, всего символов: " + std::to_string(chars) + "]";
}

// A field as a spreadsheet reads it back: quoted when it holds the separator,
// a quote, a line end or blanks at its ends; quotes inside doubled. A text
// that a spreadsheet would take for a formula (a technician's own words, a
// file or port name: anything from outside) gets an apostrophe in front, so
// it is shown as typed and never run. No field of ours that is a number
// starts with one of these characters.
bool formulaStart(std::string_view s) {
  return !s.empty() && std::string_view("=+-@\t\r").find(s.front()) != std::string_view::npos;
}

// A text a spreadsheet in a Russian locale would turn into a number, a
// date, a time or a percentage: digits with only separators, signs and
// the exponent's E around them ("3-4" a date, "12.3" a date, "1,5" a
// number, "007" a 7, "12:30" a time, "1e5" a number).
bool numberLike(std::string_view s) {
  bool digit = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') digit = true;
    else if (std::string_view(" .,:/-+%()eE").find(c) == std::string_view::npos) return false;
  }
  return digit;
}

bool guarded(const cell& c) { return formulaStart(c.text) || (!c.ours && numberLike(c.text)); }

// Most cells are short plain text: nothing to mark, cut or quote.
bool plainCell(const cell& c) {
  std::string_view s = c.text;
  return !guarded(c) && s.size() <= 32767 && s.find_first_of(";\"\r\n") == std::string_view::npos &&
         (s.empty() || (s.front() != ' ' && s.back() != ' '));
}

std::string csvField(const cell& c) {
  std::string_view s = c.text;
  std::string text;
  if (guarded(c)) text = "'";
  text += s;
  text = cellCut(std::move(text));
  bool quote = text.find_first_of(";\"\r\n") != std::string::npos ||
               (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string csvLine(const std::vector<cell>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ';';
    if (plainCell(fields[i])) out += fields[i].text;
    else out += csvField(fields[i]);
  }
  return out + "\r\n";
}

namespace {

struct logRow {
  const record& r;
  const std::string& sameAs;
  const verdictFound* v;  // the verdict, if any
  bool row;               // a verdict by number
};

std::string count(std::size_t n) { return n ? std::to_string(n) : ""; }

// clang-format off
constexpr column<logRow> logColumns[] = {
    {"файл", [](const logRow& x) -> cell { return x.r.file; }},
    {"итог", [](const logRow& x) -> cell {
       return std::string(endingName(x.r.end)) + (x.r.problem.empty() ? "" : " (" + x.r.problem + ")"); }},
    {"где оборван", [](const logRow& x) -> cell {
       return x.r.end == ending::cutOff || x.r.end == ending::incomplete ? std::string(stageName(x.r.reached)) : ""; }},
    {"порт", [](const logRow& x) -> cell { return x.r.port; }},
    {"выбран сам", [](const logRow& x) -> cell { return x.r.port.empty() ? "" : (x.r.chosen ? "да" : "нет"); }},
    {"описание порта", [](const logRow& x) -> cell { return x.r.portDetail; }},
    {"скорость", [](const logRow& x) { return ours(x.r.baud ? std::to_string(*x.r.baud) : ""); }},
    {"приветствие", [](const logRow& x) -> cell { return x.r.greeting ? text::hexPairs(*x.r.greeting) : ""; }},
    {"перебор", [](const logRow& x) -> cell {
       bool swept = x.r.reached == stage::sweep || x.r.reached == stage::offSweep;
       return swept ? (x.r.reached == stage::offSweep ? "выключение" : "включение") : ""; }},
    {"вердикт", [](const logRow& x) -> cell { return x.v ? std::string(kindName(*x.v)) : ""; }},
    {"номер", [](const logRow& x) { return ours(x.row && x.v->number ? std::to_string(x.v->number) : ""); }},
    {"диалект", [](const logRow& x) -> cell { return x.row ? x.v->dialect : ""; }},
    {"метка", [](const logRow& x) -> cell { return x.row ? x.v->label : ""; }},
    {"байты", [](const logRow& x) -> cell { return x.row ? text::hexPairs(x.v->bytes) : ""; }},
    {"свои слова", [](const logRow& x) -> cell {
       return x.v && x.v->what == verdictFound::ownWords ? x.v->words : ""; }},
    {"отправлено", [](const logRow& x) {
       return ours(x.r.reached == stage::ports || x.r.reached == stage::open ? "" : std::to_string(x.r.sent)); }},
    {"не отправилось", [](const logRow& x) { return ours(count(x.r.notSent)); }},
    {"ошибка отправки", [](const logRow& x) -> cell { return x.r.notSentError; }},
    {"ответов", [](const logRow& x) { return ours(count(x.r.answers.size())); }},
    {"ответы", [](const logRow& x) -> cell { return answersText(x.r, " | "); }},
    {"отправлено -send", [](const logRow& x) -> cell { return x.r.sentBytes ? text::hexPairs(*x.r.sentBytes) : ""; }},
    {"ошибка открытия", [](const logRow& x) -> cell { return x.r.openError; }},
    {"совет", [](const logRow& x) -> cell { return x.r.advice; }},
    {"касса", [](const logRow& x) -> cell { return x.r.place; }},
    {"изменён (UTC)", [](const logRow& x) { return ours(x.r.modified ? timeText(*x.r.modified) : ""); }},
    {"строк обрезано", [](const logRow& x) { return ours(count(x.r.linesCut)); }},
    {"строк не в UTF-8", [](const logRow& x) { return ours(count(x.r.linesMended)); }},
    {"почему без вердикта", [](const logRow& x) -> cell { return noVerdictText(x.r); }},
    {"порт перестал отвечать", [](const logRow& x) -> cell { return x.r.portStopped; }},
    {"перекодирован", [](const logRow& x) -> cell { return x.r.recoded; }},
    {"журнал неполный", [](const logRow& x) -> cell { return x.r.incomplete.value_or(""); }},
    {"тот же прогон, что", [](const logRow& x) -> cell { return x.sameAs; }},
    {"байт сверх журнала", [](const logRow& x) {
       return ours(bytesBeyond(x.r) ? std::to_string(bytesBeyond(x.r)) : ""); }},
    {"лампу зажечь не вышло", [](const logRow& x) -> cell { return x.r.lightingNotSent; }},
    {"строк ввода обрезано", [](const logRow& x) { return ours(count(x.r.inputCut)); }},
};
// clang-format on

}  // namespace

std::string csvHeader() { return csvHeader<logRow>(logColumns); }

std::string csvRow(const record& r, const std::string& sameAs) {
  const verdictFound* v = r.verdict ? &*r.verdict : nullptr;
  return csvRow<logRow>(logColumns, {r, sameAs, v, v && v->what == verdictFound::row});
}

namespace {

// Whether a byte of s needs more than itself in a JSON string: a quote, a
// backslash, a control character, or the lead byte of a C1 control.
bool jsonPlain(std::string_view s) {
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == '"' || u == '\\' || u == 0x7F || u == 0xC2) return false;
  }
  return true;
}

std::string jsonString(std::string_view s) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "\"";
  if (jsonPlain(s)) {
    out.reserve(s.size() + 2);
    out += s;
    return out += '"';
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    auto u = static_cast<unsigned char>(c);
    // C1 controls (U+0080..U+009F) too: valid JSON raw, but a terminal that
    // shows the file would obey them.
    auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (u == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += std::string("\\u00") + digits[next >> 4] + digits[next & 15];
      ++i;
    } else if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (u < 0x20 || u == 0x7F) out += std::string("\\u00") + digits[u >> 4] + digits[u & 15];
    else out += c;
  }
  return out + "\"";
}

struct object {
  std::string text = "{";
  void raw(std::string_view key, std::string_view value) {
    if (text.size() > 1) text += ',';
    text += jsonString(key);
    text += ':';
    text += value;
  }
  void str(std::string_view key, std::string_view value) { raw(key, jsonString(value)); }
  void num(std::string_view key, std::int64_t value) { raw(key, std::to_string(value)); }
  void boolean(std::string_view key, bool value) { raw(key, value ? "true" : "false"); }
  std::string done() { return text + "}"; }
};

// What every record ends with: the register and what was done to the file's
// lines.
std::string tail(object& o, const record& r, const std::string& sameAs) {
  o.str("register", r.place);
  if (r.modified) {  // ISO 8601, UTC
    std::string t = timeText(*r.modified);
    t[t.find(' ')] = 'T';
    o.str("modified", t + "Z");
  }
  if (r.linesCut) o.num("linesCut", static_cast<std::int64_t>(r.linesCut));
  if (r.linesMended) o.num("linesNotUtf8", static_cast<std::int64_t>(r.linesMended));
  if (!r.recoded.empty()) o.str("recoded", r.recoded);
  if (r.incomplete) o.str("logIncomplete", *r.incomplete);
  if (!sameAs.empty()) o.str("sameRunAs", sameAs);
  if (bytesBeyond(r)) o.num("bytesNotKept", bytesBeyond(r));
  if (!r.lightingNotSent.empty()) o.str("lightingNotSent", r.lightingNotSent);
  if (r.inputCut) o.num("inputCut", static_cast<std::int64_t>(r.inputCut));
  return o.done() + "\n";
}

}  // namespace

std::string jsonLine(const record& r, const std::string& sameAs) {
  object o;
  o.str("file", r.file);
  o.str("ending", endingKey(r.end));
  if (!r.problem.empty()) o.str("problem", r.problem);
  if (r.end == ending::notALog || r.end == ending::unreadable || r.end == ending::empty)
    return tail(o, r, sameAs);
  if (r.end == ending::cutOff || r.end == ending::incomplete) {
    static constexpr std::string_view stages[] = {"ports", "open", "send", "manual", "sweep", "offSweep"};
    o.str("cutDuring", stages[static_cast<std::size_t>(r.reached)]);
  }
  if (!r.port.empty()) {
    o.str("port", r.port);
    o.boolean("chosen", r.chosen);
    if (r.chosen) o.str("portDetail", r.portDetail);
  }
  if (r.baud) o.num("baud", *r.baud);
  if (r.end == ending::openFailed || !r.openError.empty()) {
    o.str("openError", r.openError);
    o.str("advice", r.advice);
  }
  if (r.reached == stage::sweep || r.reached == stage::offSweep) {
    o.boolean("off", r.reached == stage::offSweep);
    o.raw("greeting", r.greeting ? jsonString(text::hexPairs(*r.greeting)) : "null");
  }
  if (r.verdict) {
    object v;
    v.str("kind", verdictKey(r));
    if (r.verdict->what == verdictFound::row) {
      if (r.verdict->number) v.num("number", static_cast<std::int64_t>(r.verdict->number));
      v.str("dialect", r.verdict->dialect);
      v.str("label", r.verdict->label);
      v.str("bytes", text::hexPairs(r.verdict->bytes));
    } else if (r.verdict->what == verdictFound::ownWords) {
      v.str("words", r.verdict->words);
    }
    o.raw("verdict", v.done());
  } else if (r.noVerdict != unrecorded::no) {
    o.str("noVerdict", noVerdictKey(r.noVerdict));
    if (r.noVerdictRow) o.num("noVerdictRow", static_cast<std::int64_t>(r.noVerdictRow));
  }
  if (!r.portStopped.empty()) o.str("portStopped", r.portStopped);
  if (r.sentBytes) o.str("sentBytes", text::hexPairs(*r.sentBytes));
  if (r.reached != stage::ports && r.reached != stage::open) {
    o.num("sent", static_cast<std::int64_t>(r.sent));
    o.num("notSent", static_cast<std::int64_t>(r.notSent));
    if (!r.notSentError.empty()) o.str("notSentError", r.notSentError);
    std::string list = "[";
    for (const auto& a : r.answers) {
      if (list.size() > 1) list += ',';
      object x;
      x.num("row", static_cast<std::int64_t>(a.row));
      x.str("bytes", text::hexPairs(a.bytes));
      list += x.done();
    }
    o.raw("answers", list + "]");
  }
  return tail(o, r, sameAs);
}

}  // namespace report
