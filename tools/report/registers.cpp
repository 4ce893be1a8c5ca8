/*
 * Builds each register's view from the run index and writes it as a block of console text and,
 * when asked, one row of the register table. A view orders the register's runs and picks its last
 * run. It also works out two answers, one for the switch-on search and one for the switch-off
 * search: the newest verdict, whether runs disagree, and whose "nothing changed" was not counted.
 * writeRegisters builds every view twice, once to count for the heading and once to write, so no
 * view is kept between passes. Indexes into the ordered runs tie each run to its files.
 */
#include "registers.h"

#include <algorithm>

#include "format.h"
#include "tables.h"
#include "text.h"

namespace report {

namespace {

using runFacts = runIndex::run;

// Kind and search direction must match. Rows compare only their bytes, so the same bytes under
// another label are one verdict. Own words compare their text, and any two "nothing changed"
// verdicts are equal.
bool sameVerdict(const verdictFound& a, const verdictFound& b) {
  if (a.what != b.what || a.off != b.off) return false;
  if (a.what == verdictFound::row) return a.bytes == b.bytes;
  if (a.what == verdictFound::ownWords) return a.words == b.words;
  return true;
}

// Two verdicts that are the same answer: the same command at the same speed.
bool sameAnswer(const runFacts& a, const runFacts& b) {
  return sameVerdict(*a.verdict, *b.verdict) && a.baud == b.baud;
}

// Collects one search's answer from the register's runs; off picks the switch-off search.
answer answerOf(const runIndex::ordered& o, bool off) {
  answer a;
  const auto& runs = o.runs;
  auto mine = [&](std::size_t i) {
    const runFacts& r = *runs[i];
    // A run with a verdict belongs to the search its verdict names; a run without one belongs to
    // the search its log reached.
    return r.verdict ? r.verdict->off == off : (r.reached == stage::offSweep) == off;
  };
  auto positive = [&](std::size_t i) {
    return mine(i) && runs[i]->verdict && runs[i]->verdict->what != verdictFound::nothing;
  };
  auto nothing = [&](std::size_t i) {
    return mine(i) && runs[i]->verdict && runs[i]->verdict->what == verdictFound::nothing;
  };
  bool anyPositive = false;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Runs flagged notCounted are listed even when the search has no verdict, because this happens
    // before the early return below.
    if (mine(i) && runs[i]->notCounted) a.notCounted.push_back(i);
    anyPositive = anyPositive || positive(i);
  }
  a.all = o.order.newestFirst([&](std::size_t i) { return mine(i) && runs[i]->verdict != nullptr; });
  // With no verdict, the answer is left with newest empty and no disagreement.
  if (a.all.empty()) return a;
  // Distinct commands (or words), each at its speed.
  std::vector<std::size_t> distinct;
  // The first run of each distinct answer is kept; two distinct answers mean the runs disagree.
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (positive(i) && std::none_of(distinct.begin(), distinct.end(),
                                    [&](std::size_t d) { return sameAnswer(*runs[d], *runs[i]); }))
      distinct.push_back(i);
  // "Nothing changed" at one speed and a command at another is the
  // program's own advice followed: no disagreement. At the same speed it is.
  bool clash = false;
  // Example: a command at 9600 and "nothing changed" at 19200 puts 19200 in nothingAt, while
  // "nothing changed" at 9600 is a clash. Two runs with no speed count as the same speed.
  for (std::size_t n = 0; n < runs.size(); ++n) {
    if (!nothing(n)) continue;
    bool sameSpeed = false;
    for (std::size_t i = 0; i < runs.size(); ++i)
      sameSpeed = sameSpeed || (positive(i) && runs[i]->baud == runs[n]->baud);
    clash = clash || sameSpeed;
    // nothingAt gathers each known speed once, only when a command was found elsewhere and none at
    // that speed.
    if (anyPositive && !sameSpeed && runs[n]->baud &&
        std::find(a.nothingAt.begin(), a.nothingAt.end(), *runs[n]->baud) == a.nothingAt.end())
      a.nothingAt.push_back(*runs[n]->baud);
  }
  // Only distinct commands or a same-speed clash set this; a "nothing changed" at another speed
  // never does.
  a.disagree = distinct.size() > 1 || clash;
  // The answer: the newest command found; nothing changed only where no
  // command was ever found.
  a.newest = anyPositive ? o.order.newest(positive) : o.order.newest(nothing);
  for (std::size_t i : a.newest)
    if (!sameAnswer(*runs[i], *runs[a.newest.front()])) a.ambiguous = true;
  return a;
}

// Joins a run's files with commas: {"a.log", "b.log"} gives "a.log, b.log (один прогон в 2
// файлах)".
std::string filesText(const std::vector<std::string_view>& files) {
  std::string out;
  for (auto f : files) (out += out.empty() ? "" : ", ") += f;
  if (files.size() > 1) out += console::format(" (один прогон в %d файлах)", files.size());
  return out;
}

// A verdict with its bytes as the console shows them (quote) or as the
// tables give bytes (hexadecimal).
std::string verdictAs(const verdictFound& v, bool hex) {
  std::string out = v.off ? "гасит: " : "";
  switch (v.what) {
    case verdictFound::row:
      out +=
          "[" + v.dialect + "] " + v.label + " → " + (hex ? text::hexPairs(v.bytes) : text::quote(v.bytes));
      if (v.number > 0) out += console::format(" (строка %d)", v.number);
      break;
    case verdictFound::ownWords: out += "своими словами «" + v.words + "»"; break;
    case verdictFound::nothing: out += "ничего не поменялось"; break;
  }
  return out;
}

// A cut-off or incomplete run names the stage it reached; any other ending adds its problem text
// when there is one.
std::string endedAs(const runFacts& r) {
  std::string out(endingName(r.end));
  if (r.end == ending::cutOff || r.end == ending::incomplete)
    out += " (" + std::string(stageName(r.reached)) + ")";
  else if (r.problem) out += " (" + *r.problem + ")";
  return out;
}

std::string outcomeOf(const runFacts& r) {
  std::string outcome = endedAs(r);
  // Without a verdict, the reason from noVerdict follows when the record has one.
  if (r.verdict) outcome += ": " + verdictText(*r.verdict) + baudText(r.baud);
  else if (r.noVerdict) outcome += ": " + *r.noVerdict;
  return outcome;
}

std::string shown(std::string_view s) { return text::visibleText(s); }

}  // namespace

std::string verdictText(const verdictFound& v) { return verdictAs(v, false); }

registerView viewOf(const runIndex& index, const runIndex::place& p, std::int64_t now) {
  // The view's order comes from the index at now; runCount counts only records that are runs.
  registerView v{&p, index.orderOf(p, now)};
  const auto& runs = v.runs.runs;
  for (const runFacts* r : runs) v.runCount += isRun(r->end) ? 1 : 0;
  // The last run; where the register holds no run at all, its newest file.
  v.last = v.runs.order.newest([&](std::size_t i) { return v.runCount == 0 || isRun(runs[i]->end); });
  v.light = answerOf(v.runs, false);
  v.dark = answerOf(v.runs, true);
  // Switch-off lines are shown only when some run reached the switch-off search.
  v.anyOff =
      std::any_of(runs.begin(), runs.end(), [](const runFacts* r) { return r->reached == stage::offSweep; });
  auto any = [&](verdictFound::kind k) {
    return std::any_of(v.light.newest.begin(), v.light.newest.end(),
                       [&](std::size_t i) { return runs[i]->verdict->what == k; });
  };
  // Chosen from the switch-on answer's newest runs alone: any row makes it a command, then any own
  // words; with no newest runs it is none, and otherwise it is nothing changed.
  v.lighting = any(verdictFound::row)        ? registerView::kind::command
               : any(verdictFound::ownWords) ? registerView::kind::ownWords
               : v.light.newest.empty()      ? registerView::kind::none
                                             : registerView::kind::nothing;
  return v;
}

namespace {

std::string answerLines(const registerView& v, const answer& a, bool off) {
  const auto& runs = v.runs.runs;
  const auto& files = v.runs.files;
  std::string head = off ? "      гасит: " : "      включает: ";
  std::string out;
  // Three cases: no verdict; several newest runs that differ, each listed with its files; or the
  // one newest verdict.
  if (a.newest.empty()) {
    out += head + "вердикта нет\n";
  } else if (a.ambiguous) {
    out += head + "неясно, какой прогон новее (вердикты расходятся):\n";
    for (std::size_t i : a.newest)
      out += "          " + shown(verdictText(*runs[i]->verdict) + baudText(runs[i]->baud)) + " — " +
             shown(filesText(files[i])) + "\n";
  } else {
    std::size_t i = a.newest.front();
    std::string said = verdictText(*runs[i]->verdict);
    // The head already says "гасит: ", so the verdict's own prefix is dropped.
    if (off && said.starts_with("гасит: ")) said = said.substr(std::string_view("гасит: ").size());
    out += head + shown(said + baudText(runs[i]->baud)) + " — " + shown(filesText(files[i])) + "\n";
  }
  if (!a.nothingAt.empty()) {
    std::string speeds;
    for (auto b : a.nothingAt) speeds += (speeds.empty() ? "" : ", ") + std::to_string(b);
    out += "          на " + speeds +
           " бод ничего не поменялось — это не расхождение: другая скорость, как советует программа\n";
  }
  // Listed once: where every verdict is among the newest, the list above holds them all.
  if (a.disagree && !(a.ambiguous && a.all.size() == a.newest.size())) {
    out += off ? "      РАСХОЖДЕНИЕ: поиски выключения записали разное:\n"
               : "      РАСХОЖДЕНИЕ: прогоны записали разные вердикты:\n";
    for (std::size_t i : a.all) {
      const runFacts& r = *runs[i];
      // A "nothing changed" at a speed the lamp did not answer at is said
      // above, as no disagreement.
      bool adviceFollowed = r.verdict->what == verdictFound::nothing && r.baud &&
                            std::find(a.nothingAt.begin(), a.nothingAt.end(), *r.baud) != a.nothingAt.end();
      if (adviceFollowed) continue;
      out += "          " + shown(verdictText(*r.verdict) + baudText(r.baud)) + " — " +
             shown(filesText(files[i])) + "\n";
    }
  }
  // Each run whose "nothing changed" was not counted gets a line with its reason and its files.
  for (std::size_t i : a.notCounted)
    out += std::string(off ? "      поиск выключения: " : "      ") + shown(runs[i]->noVerdictText()) +
           " — " + shown(filesText(files[i])) + "\n";
  return out;
}

std::string consoleRow(const registerView& v) {
  const auto& runs = v.runs.runs;
  const auto& p = *v.place;
  std::string out = "  " + shown(p.name) + console::format(": прогонов %d", v.runCount);
  // Files are counted separately only when their number differs from the number of runs.
  if (p.files != v.runCount) out += console::format(" (файлов %d)", p.files);
  if (p.lastModified) out += ", последний лог изменён " + timeText(*p.lastModified) + " UTC";
  out += "\n";
  // Several last runs mean the order could not tell which is newest, so each is listed.
  if (v.last.size() == 1) {
    out += "      последний прогон: " + shown(outcomeOf(*runs[v.last.front()])) + " — " +
           shown(filesText(v.runs.files[v.last.front()])) + "\n";
  } else {
    out += "      последний прогон: неясно, какой прогон новее:\n";
    for (std::size_t i : v.last)
      out += "          " + shown(outcomeOf(*runs[i])) + " — " + shown(filesText(v.runs.files[i])) + "\n";
  }
  out += answerLines(v, v.light, false);
  if (v.anyOff) out += answerLines(v, v.dark, true);
  return out;
}

// The -registers table: what a register's row gives, worked out once for
// all its columns.
struct registerRow {
  // The row holds references into the view, so it must not outlive the view. vr and vrFiles are
  // null, and verdict with them, when no single newest verdict exists.
  const registerView& v;
  const runFacts& last;
  const std::vector<std::string_view>& lastFiles;
  const answer& main;  // the lighting answer, or the switch-off one where there is none
  const runFacts* vr;  // its one newest run; none where runs that can't be ordered disagree
  const std::vector<std::string_view>* vrFiles;
  const verdictFound* verdict;
  // True only for a verdict that is a row, so the row columns may read its fields.
  bool row;
};

// Each run of an answer's newest, apart by " | ".
template <class Part>
std::string joined(const registerView& v, const answer& a, Part part) {
  // Empty when the answer has no newest run.
  std::string out;
  for (std::size_t i : a.newest) out += (out.empty() ? "" : " | ") + part(*v.runs.runs[i], v.runs.files[i]);
  return out;
}

std::string verdictAndFiles(const runFacts& r, const std::vector<std::string_view>& files) {
  return verdictAs(*r.verdict, true) + baudText(r.baud) + ": " + filesText(files);
}

std::string answerCell(const registerView& v, const answer& a) {
  return joined(v, a, [](const runFacts& r, const auto&) { return verdictAs(*r.verdict, true); });
}
std::string speedCell(const registerView& v, const answer& a) {
  // A run with no speed gives an empty part, so the parts still line up with the verdict cell's.
  return joined(
      v, a, [](const runFacts& r, const auto&) { return r.baud ? std::to_string(*r.baud) : std::string(); });
}
std::string filesCell(const registerView& v, const answer& a) {
  return joined(v, a, [](const runFacts&, const auto& files) { return filesText(files); });
}

// clang-format off
constexpr column<registerRow> registerColumns[] = {
    {"касса", [](const registerRow& x) -> cell { return x.v.place->name; }},
    {"прогонов", [](const registerRow& x) { return ours(std::to_string(x.v.runCount)); }},
    {"файлов", [](const registerRow& x) { return ours(std::to_string(x.v.place->files)); }},
    {"последний лог", [](const registerRow& x) -> cell { return filesText(x.lastFiles); }},
    {"изменён (UTC)", [](const registerRow& x) { return ours(x.last.modified ? timeText(*x.last.modified) : ""); }},
    {"последний прогон", [](const registerRow& x) -> cell { return endedAs(x.last); }},
    {"вердикт", [](const registerRow& x) -> cell {
       // Without a single verdict, the cell tells ambiguous newest runs apart from no verdict at
       // all.
       return x.verdict ? std::string(kindName(*x.verdict)) : x.main.ambiguous ? "неясно, какой прогон новее" : "нет"; }},
    {"поиск", [](const registerRow& x) -> cell {
       return x.verdict ? (x.verdict->off ? "выключение" : "включение") : ""; }},
    {"номер", [](const registerRow& x) {
       // A row number of 0 leaves the cell empty.
       return ours(x.row && x.verdict->number ? std::to_string(x.verdict->number) : ""); }},
    {"диалект", [](const registerRow& x) -> cell { return x.row ? x.verdict->dialect : ""; }},
    {"метка", [](const registerRow& x) -> cell { return x.row ? x.verdict->label : ""; }},
    {"байты", [](const registerRow& x) -> cell { return x.row ? text::hexPairs(x.verdict->bytes) : ""; }},
    {"свои слова", [](const registerRow& x) -> cell {
       return x.verdict && x.verdict->what == verdictFound::ownWords ? x.verdict->words : ""; }},
    {"вердикт из лога", [](const registerRow& x) -> cell { return x.vrFiles ? filesText(*x.vrFiles) : ""; }},
    {"вердикт изменён (UTC)", [](const registerRow& x) {
       return ours(x.vr && x.vr->modified ? timeText(*x.vr->modified) : ""); }},
    {"расхождение", [](const registerRow& x) -> cell { return x.v.light.disagree || x.v.dark.disagree ? "да" : ""; }},
    {"все вердикты", [](const registerRow& x) -> cell {
       // Every verdict of both searches, switch-on first and each newest first, with its bytes in
       // hexadecimal and its files.
       std::string all;
       for (const answer* a : {&x.v.light, &x.v.dark})
         for (std::size_t i : a->all)
           all += (all.empty() ? "" : " | ") + verdictAndFiles(*x.v.runs.runs[i], x.v.runs.files[i]);
       return all; }},
    {"последний прогон без вердикта, почему", [](const registerRow& x) -> cell { return std::string(x.last.noVerdictText()); }},
    {"скорость вердикта", [](const registerRow& x) {
       return ours(x.vr && x.vr->baud ? std::to_string(*x.vr->baud) : ""); }},
    {"включает", [](const registerRow& x) -> cell { return answerCell(x.v, x.v.light); }},
    {"включает: скорость", [](const registerRow& x) { return ours(speedCell(x.v, x.v.light)); }},
    {"включает: файлы", [](const registerRow& x) -> cell { return filesCell(x.v, x.v.light); }},
    {"включает: расхождение", [](const registerRow& x) -> cell { return x.v.light.disagree ? "да" : ""; }},
    {"гасит", [](const registerRow& x) -> cell { return answerCell(x.v, x.v.dark); }},
    {"гасит: скорость", [](const registerRow& x) { return ours(speedCell(x.v, x.v.dark)); }},
    {"гасит: файлы", [](const registerRow& x) -> cell { return filesCell(x.v, x.v.dark); }},
    {"гасит: расхождение", [](const registerRow& x) -> cell { return x.v.dark.disagree ? "да" : ""; }},
    {"неясно, какой прогон новее", [](const registerRow& x) -> cell {
       // Only ambiguous answers contribute, listing their newest runs.
       std::string out;
       for (const answer* a : {&x.v.light, &x.v.dark})
         if (a->ambiguous)
           for (std::size_t i : a->newest)
             out += (out.empty() ? "" : " | ") + verdictAndFiles(*x.v.runs.runs[i], x.v.runs.files[i]);
       return out; }},
    {"не засчитано", [](const registerRow& x) -> cell {
       std::string out;
       for (const answer* a : {&x.v.light, &x.v.dark})
         for (std::size_t i : a->notCounted)
           out += (out.empty() ? "" : " | ") + std::string(x.v.runs.runs[i]->noVerdictText()) + ": " + filesText(x.v.runs.files[i]);
       return out; }},
};
// clang-format on

std::string tableRow(const registerView& v) {
  // The first of the last runs stands for them in the table.
  std::size_t last = v.last.front();
  // main falls back to the switch-off answer only when the switch-on answer has no newest run.
  const answer& main = v.light.newest.empty() ? v.dark : v.light;
  // runs.size() marks that there is no single verdict run: either no newest run, or newest runs
  // that disagree.
  std::size_t one = main.newest.empty() || main.ambiguous ? v.runs.runs.size() : main.newest.front();
  const runFacts* vr = one < v.runs.runs.size() ? v.runs.runs[one] : nullptr;
  const verdictFound* verdict = vr ? &*vr->verdict : nullptr;
  registerRow row{v,
                  *v.runs.runs[last],
                  v.runs.files[last],
                  main,
                  vr,
                  vr ? &v.runs.files[one] : nullptr,
                  verdict,
                  verdict && verdict->what == verdictFound::row};
  return csvRow<registerRow>(registerColumns, row);
}

}  // namespace

// text receives the heading and each register's block; table, when given, receives the header and
// one row per register, in the same order.
void writeRegisters(const runIndex& index, std::int64_t now, const sink& text, const sink* table) {
  auto places = index.places();
  if (table) (*table)(csvHeader<registerRow>(registerColumns));
  // The header is written whenever a table is given, even when no register exists.
  if (places.empty()) return;
  // The counts come first: each view is worked out once for them, and
  // again as its row is written, so no row waits in memory.
  std::size_t commands = 0, ownWords = 0, nothing = 0, none = 0, split = 0;
  for (const auto* p : places) {
    registerView v = viewOf(index, *p, now);
    switch (v.lighting) {
      case registerView::kind::command: ++commands; break;
      case registerView::kind::ownWords: ++ownWords; break;
      case registerView::kind::nothing: ++nothing; break;
      case registerView::kind::none: ++none; break;
    }
    // A register counts as split once, whether its answers disagree or can't be ordered, in either
    // search.
    if (v.light.disagree || v.dark.disagree || v.light.ambiguous || v.dark.ambiguous) ++split;
  }
  // The "with verdict" count covers only registers whose answer is a command; own words and
  // "nothing changed" get their own line when any exist.
  std::string head = "\nКассы (касса — папка, в которой лежит лог; время — когда файл лога изменён, UTC):\n" +
                     console::format("  всего %d, с вердиктом %d, вердикты расходятся %d, без вердикта %d",
                                     places.size(), commands, split, none) +
                     "\n";
  if (ownWords + nothing > 0)
    head += console::format("  ответ не команда: своими словами %d, «ничего не поменялось» %d", ownWords,
                            nothing) +
            "\n";
  text(head);
  for (const auto* p : places) {
    registerView v = viewOf(index, *p, now);
    text(consoleRow(v));
    if (table) (*table)(tableRow(v));
  }
}

}  // namespace report
