#include "registers.h"

#include <algorithm>
#include <chrono>

#include "format.h"
#include "render.h"
#include "tables.h"
#include "text.h"

namespace report {

namespace {

bool isRun(ending e) { return e != ending::notALog && e != ending::unreadable && e != ending::empty; }

bool sameVerdict(const verdictFound& a, const verdictFound& b) {
  if (a.what != b.what || a.off != b.off) return false;
  if (a.what == verdictFound::row) return a.bytes == b.bytes;
  if (a.what == verdictFound::ownWords) return a.words == b.words;
  return true;
}

// Later is newer; a file whose time is unknown is older than any with one;
// equal times go to the one read later.
template <class A, class B>
bool newer(const A& a, const B& b) {
  if (a.modified != b.modified) return a.modified.value_or(INT64_MIN) > b.modified.value_or(INT64_MIN);
  return a.order > b.order;
}

// A verdict with its bytes as the console shows them (quote) or as the
// tables give bytes (hexadecimal).
std::string verdictAs(const verdictFound& v, bool hex) {
  std::string out = v.off ? "гасит: " : "";
  switch (v.what) {
    case verdictFound::row:
      out += "[" + v.dialect + "] " + v.label + " → " +
             (hex ? text::hexPairs(v.bytes) : quorvel::quote(v.bytes));
      if (v.number > 0) out += quorvel::format(" (строка %d)", v.number);
      break;
    case verdictFound::ownWords: out += "своими словами «" + v.words + "»"; break;
    case verdictFound::nothing: out += "ничего не поменялось"; break;
  }
  return out;
}

std::string endedAs(ending e, stage reached, const std::string& problem) {
  std::string out(endingName(e));
  if (e == ending::cutOff) out += " (" + std::string(stageName(reached)) + ")";
  else if (!problem.empty()) out += " (" + problem + ")";
  return out;
}

std::string shown(std::string_view s) { return text::visibleText(s); }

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
  return quorvel::format("%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(ymd.year()),
                         static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                         hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

bool registers::place::disagree(bool off) const {
  return std::count_if(verdicts.begin(), verdicts.end(),
                       [&](const given& g) { return g.verdict.off == off; }) > 1;
}

void registers::add(const record& r) {
  place& p = places_[r.placeKey];
  if (p.files == 0) p.name = r.place;
  ++p.files;
  std::optional<verdictFound> verdict;
  if (r.verdict) verdict = kept(*r.verdict);
  run now{r.file, r.end, r.reached, r.problem, verdict, noVerdictText(r), r.modified, order_++};
  bool counts = isRun(r.end);
  if (counts) ++p.runs;
  // The newest run; a register with no run at all shows its newest file.
  if (!p.newest || (counts && !isRun(p.newest->end)) ||
      (counts == isRun(p.newest->end) && newer(now, *p.newest)))
    p.newest = now;
  if (!r.verdict) return;
  if (!p.newestVerdict || newer(now, *p.newestVerdict)) p.newestVerdict = now;
  auto same = std::find_if(p.verdicts.begin(), p.verdicts.end(),
                           [&](const given& g) { return sameVerdict(g.verdict, *verdict); });
  if (same == p.verdicts.end()) {
    p.verdicts.push_back({*verdict, {r.file}, now.modified, now.order});
  } else {
    same->files.push_back(r.file);
    if (newer(now, *same)) same->modified = now.modified, same->order = now.order;
  }
}

// A register's verdicts, newest first.
std::vector<const registers::given*> registers::newestFirst(const place& p) {
  std::vector<const given*> out;
  for (const auto& g : p.verdicts) out.push_back(&g);
  std::sort(out.begin(), out.end(), [](const given* a, const given* b) { return newer(*a, *b); });
  return out;
}

std::vector<const registers::place*> registers::sorted() const {
  std::vector<const place*> out;
  for (const auto& [key, p] : places_) out.push_back(&p);
  std::stable_sort(out.begin(), out.end(), [](const place* a, const place* b) { return a->name < b->name; });
  return out;
}

std::string registers::text() const {
  if (places_.empty()) return "";
  std::size_t withVerdict = 0, split = 0;
  for (const auto& [key, p] : places_) {
    if (p.newestVerdict) ++withVerdict;
    if (p.disagree(false) || p.disagree(true)) ++split;
  }
  std::string out = "\nКассы (касса — папка, в которой лежит лог; время — когда файл лога изменён, UTC):\n" +
                    quorvel::format("  всего %d, с вердиктом %d, вердикты расходятся %d, без вердикта %d",
                                    places_.size(), withVerdict, split, places_.size() - withVerdict) +
                    "\n";
  for (const place* p : sorted()) {
    out += "  " + shown(p->name) + quorvel::format(": прогонов %d", p->runs);
    if (p->newest->modified) out += ", последний лог изменён " + timeText(*p->newest->modified) + " UTC";
    out += "\n";
    const run& last = *p->newest;
    std::string outcome = endedAs(last.end, last.reached, last.problem);
    if (last.verdict) outcome += ": " + verdictText(*last.verdict);
    else if (!last.noVerdict.empty()) outcome += ": " + last.noVerdict;
    out += "      последний прогон: " + shown(outcome) + " — " + shown(last.file) + "\n";
    if (!p->newestVerdict) {
      out += "      вердикта нет\n";
      continue;
    }
    for (bool off : {false, true}) {
      if (!p->disagree(off)) continue;
      out += off ? "      РАСХОЖДЕНИЕ: поиски выключения записали разное:\n"
                 : "      РАСХОЖДЕНИЕ: прогоны записали разные вердикты:\n";
      for (const given* g : newestFirst(*p)) {
        if (g->verdict.off != off) continue;
        std::string files;
        for (const auto& f : g->files) files += (files.empty() ? "" : ", ") + f;
        out += "          " + shown(verdictText(g->verdict)) + " — " + shown(files) + "\n";
      }
    }
    if (p->newestVerdict->order != last.order)
      out += "      вердикт раньше: " + shown(verdictText(*p->newestVerdict->verdict)) + " — " +
             shown(p->newestVerdict->file) + "\n";
  }
  return out;
}

std::string registers::csv() const {
  std::string out =
      "\xEF\xBB\xBF"
      "касса;прогонов;файлов;последний лог;изменён (UTC);последний прогон;вердикт;поиск;номер;диалект;метка;"
      "байты;свои слова;вердикт из лога;вердикт изменён (UTC);расхождение;все вердикты;"
      "последний прогон без вердикта, почему\r\n";
  for (const place* p : sorted()) {
    const run& last = *p->newest;
    const run* vr = p->newestVerdict ? &*p->newestVerdict : nullptr;
    const verdictFound* v = vr ? &*vr->verdict : nullptr;
    bool row = v && v->what == verdictFound::row;
    std::string all;
    for (const given* g : newestFirst(*p)) {
      std::string files;
      for (const auto& f : g->files) files += (files.empty() ? "" : ", ") + f;
      all += (all.empty() ? "" : " | ") + verdictAs(g->verdict, true) + ": " + files;
    }
    out += csvLine({
        p->name,
        std::to_string(p->runs),
        std::to_string(p->files),
        last.file,
        last.modified ? timeText(*last.modified) : "",
        endedAs(last.end, last.reached, last.problem),
        v ? std::string(kindName(*v)) : "нет",
        v ? (v->off ? "выключение" : "включение") : "",
        row && v->number ? std::to_string(v->number) : "",
        row ? v->dialect : "",
        row ? v->label : "",
        row ? text::hexPairs(v->bytes) : "",
        v && v->what == verdictFound::ownWords ? v->words : "",
        vr ? vr->file : "",
        vr && vr->modified ? timeText(*vr->modified) : "",
        p->disagree(false) || p->disagree(true) ? "да" : "",
        all,
        last.noVerdict,
    });
  }
  return out;
}

}  // namespace report
