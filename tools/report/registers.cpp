#include "registers.h"

#include <algorithm>
#include <chrono>

#include "format.h"
#include "summary.h"
#include "tables.h"
#include "text.h"

namespace report {

namespace {

bool sameVerdict(const verdictFound& a, const verdictFound& b) {
  if (a.what != b.what || a.off != b.off) return false;
  if (a.what == verdictFound::row) return a.bytes == b.bytes;
  if (a.what == verdictFound::ownWords) return a.words == b.words;
  return true;
}

// Which of two runs is newer: 1 when a is, -1 when b is, 0 when nothing
// tells. Two kept copies' name stamps are compared with each other (local
// time, so never with a file's UTC time); else the files' times at their
// full precision. A run whose time is unknown is older than any with one.
int newer(const registers::run& a, const registers::run& b) {
  if (a.stamp && b.stamp) return *a.stamp > *b.stamp ? 1 : *a.stamp < *b.stamp ? -1 : 0;
  if (a.modified != b.modified)
    return a.modified.value_or(INT64_MIN) > b.modified.value_or(INT64_MIN) ? 1 : -1;
  return a.nanos > b.nanos ? 1 : a.nanos < b.nanos ? -1 : 0;
}

// The runs no other run is newer than.
std::vector<const registers::run*> newestOf(const std::vector<const registers::run*>& runs) {
  std::vector<const registers::run*> top;
  for (const auto* r : runs) {
    if (std::any_of(top.begin(), top.end(), [&](const auto* t) { return newer(*t, *r) > 0; })) continue;
    std::erase_if(top, [&](const auto* t) { return newer(*r, *t) > 0; });
    top.push_back(r);
  }
  return top;
}

// Two verdicts that are the same answer: the same command at the same speed.
bool sameAnswer(const registers::run& a, const registers::run& b) {
  return sameVerdict(*a.verdict, *b.verdict) && a.baud == b.baud;
}

std::string baudText(const std::optional<std::int64_t>& baud) {
  return baud ? console::format(" на %d бод", *baud) : "";
}

std::string filesText(const std::vector<std::string>& files) {
  std::string out;
  for (const auto& f : files) out += (out.empty() ? "" : ", ") + f;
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

std::string endedAs(ending e, stage reached, const std::string& problem) {
  std::string out(endingName(e));
  if (e == ending::cutOff || e == ending::incomplete) out += " (" + std::string(stageName(reached)) + ")";
  else if (!problem.empty()) out += " (" + problem + ")";
  return out;
}

std::string visible(std::string_view s) { return text::visibleText(s); }

}  // namespace

std::string verdictText(const verdictFound& v) { return verdictAs(v, false); }

std::string timeText(std::int64_t seconds) {
  using namespace std::chrono;
  sys_seconds t{std::chrono::seconds(seconds)};
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss<std::chrono::seconds> hms{t - day};
  int year = static_cast<int>(ymd.year());
  if (year >= 0 && year <= 9999) {
    // Two of these for every file in the tables: digits put in place, not
    // a format parsed each time.
    std::string out = "0000-00-00 00:00:00";
    auto put = [&](std::size_t at, unsigned value, int width) {
      for (int k = width - 1; k >= 0; --k, value /= 10) out[at + k] = static_cast<char>('0' + value % 10);
    };
    put(0, static_cast<unsigned>(year), 4);
    put(5, static_cast<unsigned>(ymd.month()), 2);
    put(8, static_cast<unsigned>(ymd.day()), 2);
    put(11, static_cast<unsigned>(hms.hours().count()), 2);
    put(14, static_cast<unsigned>(hms.minutes().count()), 2);
    put(17, static_cast<unsigned>(hms.seconds().count()), 2);
    return out;
  }
  return console::format("%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(ymd.year()),
                         static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                         hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

void registers::add(const record& r) {
  if (r.placeKey.empty()) return;  // a path that is no register's file: a folder not walked, a name not there
  place& p = places_[r.placeKey];
  if (p.files == 0) p.name = r.place;
  ++p.files;
  if (r.modified && (!p.lastModified || *r.modified > *p.lastModified)) p.lastModified = r.modified;
  bool counts = isRun(r.end);
  if (counts) {
    if (auto same = p.at.find(r.content); same != p.at.end()) {
      // The same run in another file: its earliest time, and a name stamp
      // if this file has one.
      run& was = p.runs[same->second];
      was.files.push_back(r.file);
      if (!was.stamp) was.stamp = nameStamp(r.file);
      if (r.modified && (!was.modified || *r.modified < *was.modified ||
                         (*r.modified == *was.modified && r.modifiedNanos < was.nanos)))
        was.modified = r.modified, was.nanos = r.modifiedNanos;
      return;
    }
    p.at.emplace(r.content, p.runs.size());
  }
  std::optional<verdictFound> verdict;
  if (r.verdict) verdict = kept(*r.verdict);
  p.runs.push_back({{r.file},
                    r.end,
                    r.reached,
                    r.problem,
                    verdict,
                    r.baud,
                    noVerdictText(r),
                    r.noVerdict == unrecorded::notCounted,
                    counts ? nameStamp(r.file) : std::nullopt,
                    r.modified,
                    r.modifiedNanos,
                    order_++});
}

registers::answer registers::answerOf(const place& p, bool off) {
  answer a;
  std::vector<const run*> positive, nothing;
  for (const auto& r : p.runs) {
    bool mine = r.verdict ? r.verdict->off == off : (r.reached == stage::offSweep) == off;
    if (!mine) continue;
    if (r.notCounted) a.notCounted.push_back(&r);
    if (!r.verdict) continue;
    a.all.push_back(&r);
    (r.verdict->what == verdictFound::nothing ? nothing : positive).push_back(&r);
  }
  if (a.all.empty()) return a;
  // Listed newest first by the files' times: an order every pair agrees on
  // (name stamps order only some pairs, so they can't sort a list).
  std::stable_sort(a.all.begin(), a.all.end(), [](const run* x, const run* y) {
    return std::pair(x->modified.value_or(INT64_MIN), x->nanos) >
           std::pair(y->modified.value_or(INT64_MIN), y->nanos);
  });
  // Distinct commands (or words), each at its speed.
  std::vector<const run*> distinct;
  for (const run* r : positive)
    if (std::none_of(distinct.begin(), distinct.end(), [&](const run* d) { return sameAnswer(*d, *r); }))
      distinct.push_back(r);
  // "Nothing changed" at one speed and a command at another is the
  // program's own advice followed: no disagreement. At the same speed it is.
  bool clash = false;
  for (const run* n : nothing) {
    bool sameSpeed =
        std::any_of(positive.begin(), positive.end(), [&](const run* r) { return r->baud == n->baud; });
    clash = clash || sameSpeed;
    if (!positive.empty() && !sameSpeed && n->baud &&
        std::find(a.nothingAt.begin(), a.nothingAt.end(), *n->baud) == a.nothingAt.end())
      a.nothingAt.push_back(*n->baud);
  }
  a.disagree = distinct.size() > 1 || clash;
  // The answer: the newest command found; nothing changed only where no
  // command was ever found.
  a.newest = newestOf(positive.empty() ? nothing : positive);
  std::stable_sort(a.newest.begin(), a.newest.end(),
                   [](const run* x, const run* y) { return x->order < y->order; });
  for (const run* r : a.newest)
    if (!sameAnswer(*r, *a.newest.front())) a.ambiguous = true;
  return a;
}

std::vector<const registers::place*> registers::sorted() const {
  std::vector<const place*> out;
  for (const auto& [key, p] : places_) out.push_back(&p);
  std::stable_sort(out.begin(), out.end(), [](const place* a, const place* b) { return a->name < b->name; });
  return out;
}

namespace {

std::string outcomeOf(const registers::run& r) {
  std::string outcome = endedAs(r.end, r.reached, r.problem);
  if (r.verdict) outcome += ": " + verdictText(*r.verdict) + baudText(r.baud);
  else if (!r.noVerdict.empty()) outcome += ": " + r.noVerdict;
  return outcome;
}

std::string answerLines(const registers::answer& a, bool off) {
  std::string head = off ? "      гасит: " : "      включает: ";
  std::string out;
  if (a.newest.empty()) {
    if (!off) out += head + "вердикта нет\n";
  } else if (a.ambiguous) {
    out += head + "неясно, какой прогон новее (вердикты расходятся):\n";
    for (const auto* r : a.newest)
      out += "          " + visible(verdictText(*r->verdict) + baudText(r->baud)) + " — " +
             visible(filesText(r->files)) + "\n";
  } else {
    const auto* r = a.newest.front();
    std::string v = verdictText(*r->verdict);
    if (off && v.starts_with("гасит: ")) v = v.substr(std::string_view("гасит: ").size());
    out += head + visible(v + baudText(r->baud)) + " — " + visible(filesText(r->files)) + "\n";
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
    for (const auto* r : a.all) {
      // A "nothing changed" at a speed the lamp did not answer at is said
      // above, as no disagreement.
      bool adviceFollowed = r->verdict->what == verdictFound::nothing && r->baud &&
                            std::find(a.nothingAt.begin(), a.nothingAt.end(), *r->baud) != a.nothingAt.end();
      if (adviceFollowed) continue;
      out += "          " + visible(verdictText(*r->verdict) + baudText(r->baud)) + " — " +
             visible(filesText(r->files)) + "\n";
    }
  }
  for (const auto* r : a.notCounted)
    out += std::string(off ? "      поиск выключения: " : "      ") + visible(r->noVerdict) + " — " +
           visible(filesText(r->files)) + "\n";
  return out;
}

}  // namespace

std::string registers::text() const {
  if (places_.empty()) return "";
  std::size_t listed = 0, withVerdict = 0, split = 0;
  std::string rows;
  for (const place* p : sorted()) {
    std::vector<const run*> runs;
    for (const auto& r : p->runs)
      if (isRun(r.end)) runs.push_back(&r);
    ++listed;
    answer light = answerOf(*p, false), dark = answerOf(*p, true);
    if (!light.newest.empty()) ++withVerdict;
    if (light.disagree || dark.disagree || light.ambiguous || dark.ambiguous) ++split;
    rows += "  " + visible(p->name) + console::format(": прогонов %d", runs.size());
    if (p->files != runs.size()) rows += console::format(" (файлов %d)", p->files);
    if (p->lastModified) rows += ", последний лог изменён " + timeText(*p->lastModified) + " UTC";
    rows += "\n";
    std::vector<const run*> last = newestOf(runs);
    if (last.empty())
      for (const auto& r : p->runs) last = {&r};  // no run at all: its newest file
    std::stable_sort(last.begin(), last.end(),
                     [](const run* x, const run* y) { return x->order < y->order; });
    if (last.size() == 1) {
      rows += "      последний прогон: " + visible(outcomeOf(*last.front())) + " — " +
              visible(filesText(last.front()->files)) + "\n";
    } else {
      rows += "      последний прогон: неясно, какой прогон новее:\n";
      for (const auto* r : last)
        rows += "          " + visible(outcomeOf(*r)) + " — " + visible(filesText(r->files)) + "\n";
    }
    rows += answerLines(light, false);
    bool anyOff = std::any_of(p->runs.begin(), p->runs.end(),
                              [](const run& r) { return r.reached == stage::offSweep; });
    if (anyOff) {
      if (dark.newest.empty()) rows += "      гасит: вердикта нет\n";
      else rows += answerLines(dark, true);
    }
  }
  return "\nКассы (касса — папка, в которой лежит лог; время — когда файл лога изменён, UTC):\n" +
         console::format("  всего %d, с вердиктом %d, вердикты расходятся %d, без вердикта %d", listed,
                         withVerdict, split, listed - withVerdict) +
         "\n" + rows;
}

std::string registers::csv() const {
  std::string out =
      "\xEF\xBB\xBF"
      "касса;прогонов;файлов;последний лог;изменён (UTC);последний прогон;вердикт;поиск;номер;диалект;метка;"
      "байты;свои слова;вердикт из лога;вердикт изменён (UTC);расхождение;все вердикты;"
      "последний прогон без вердикта, почему;скорость вердикта;включает;включает: скорость;включает: файлы;"
      "включает: расхождение;гасит;гасит: скорость;гасит: файлы;гасит: расхождение;неясно, какой прогон новее;"
      "не засчитано\r\n";
  for (const place* p : sorted()) {
    std::vector<const run*> runs;
    for (const auto& r : p->runs)
      if (isRun(r.end)) runs.push_back(&r);
    std::vector<const run*> lastOnes = newestOf(runs);
    if (lastOnes.empty())
      for (const auto& r : p->runs) lastOnes = {&r};
    std::stable_sort(lastOnes.begin(), lastOnes.end(),
                     [](const run* x, const run* y) { return x->order < y->order; });
    const run& last = *lastOnes.front();
    answer light = answerOf(*p, false), dark = answerOf(*p, true);
    // The first columns give the lighting answer, or the switch-off one
    // where the register has no lighting answer.
    const answer& main = light.newest.empty() ? dark : light;
    // Runs that can't be ordered and disagree give no one verdict here: the
    // column says so, and the added columns list them.
    const run* vr = main.newest.empty() || main.ambiguous ? nullptr : main.newest.front();
    const verdictFound* v = vr ? &*vr->verdict : nullptr;
    bool row = v && v->what == verdictFound::row;
    std::string all;
    for (const answer* a : {&light, &dark})
      for (const run* r : a->all)
        all += (all.empty() ? "" : " | ") + verdictAs(*r->verdict, true) + baudText(r->baud) + ": " +
               filesText(r->files);
    // The answer's newest verdict, speed and files; runs that can't be
    // ordered, each, apart by " | ".
    auto joined = [](const answer& a, auto part) {
      std::string out;
      for (const run* r : a.newest) out += (out.empty() ? "" : " | ") + part(*r);
      return out;
    };
    auto answerCell = [&](const answer& a) {
      return joined(a, [](const run& r) { return verdictAs(*r.verdict, true); });
    };
    auto speedCell = [&](const answer& a) {
      return joined(a, [](const run& r) { return r.baud ? std::to_string(*r.baud) : std::string(); });
    };
    auto filesCell = [&](const answer& a) {
      return joined(a, [](const run& r) { return filesText(r.files); });
    };
    std::string ambiguous;
    for (const answer* a : {&light, &dark})
      if (a->ambiguous)
        for (const run* r : a->newest)
          ambiguous += (ambiguous.empty() ? "" : " | ") + verdictAs(*r->verdict, true) + baudText(r->baud) +
                       ": " + filesText(r->files);
    std::string uncounted;
    for (const answer* a : {&light, &dark})
      for (const run* r : a->notCounted)
        uncounted += (uncounted.empty() ? "" : " | ") + r->noVerdict + ": " + filesText(r->files);
    out += csvLine({
        p->name,
        ours(std::to_string(runs.size())),
        ours(std::to_string(p->files)),
        filesText(last.files),
        ours(last.modified ? timeText(*last.modified) : ""),
        endedAs(last.end, last.reached, last.problem),
        v                ? std::string(kindName(*v))
        : main.ambiguous ? "неясно, какой прогон новее"
                         : "нет",
        v ? (v->off ? "выключение" : "включение") : "",
        ours(row && v->number ? std::to_string(v->number) : ""),
        row ? v->dialect : "",
        row ? v->label : "",
        row ? text::hexPairs(v->bytes) : "",
        v && v->what == verdictFound::ownWords ? v->words : "",
        vr ? filesText(vr->files) : "",
        ours(vr && vr->modified ? timeText(*vr->modified) : ""),
        light.disagree || dark.disagree ? "да" : "",
        all,
        last.noVerdict,
        ours(vr && vr->baud ? std::to_string(*vr->baud) : ""),
        answerCell(light),
        ours(speedCell(light)),
        filesCell(light),
        light.disagree ? "да" : "",
        answerCell(dark),
        ours(speedCell(dark)),
        filesCell(dark),
        dark.disagree ? "да" : "",
        ambiguous,
        uncounted,
    });
  }
  return out;
}

}  // namespace report
