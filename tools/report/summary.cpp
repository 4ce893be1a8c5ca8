#include "summary.h"

#include <algorithm>

#include "format.h"
#include "record_names.h"
#include "text.h"

namespace report {

namespace {

// Whole sweeps show under their verdict, or under why they have none;
// every other ending lists its files under its count.
bool listsFiles(ending e) { return e != ending::sweep && e != ending::offSweep; }

constexpr ending order[] = {ending::sweep,      ending::offSweep,   ending::send,       ending::manual,
                            ending::listOnly,   ending::openFailed, ending::noPort,     ending::cutOff,
                            ending::incomplete, ending::notALog,    ending::unreadable, ending::empty};

// A file's name as the summary lists it, with what a reader must know before
// trusting what it says: why it was cut off or is no log, and commands that
// never reached the board (an unplugged adapter makes a sweep that "changed
// nothing").
// Everything from a log or a file name goes out through text::visibleText,
// so no control character in it reaches the console raw.
std::string shown(const record& r) {
  std::string notes =
      r.end == ending::cutOff || r.end == ending::incomplete ? std::string(stageName(r.reached)) : r.problem;
  auto note = [&](const std::string& n) { notes += (notes.empty() ? "" : "; ") + n; };
  if (r.incomplete) note("журнал неполный: запись в файл не удалась (" + *r.incomplete + ")");
  if (!r.recoded.empty()) note("перекодирован: " + r.recoded);
  if (!r.portStopped.empty()) note("порт перестал отвечать: " + r.portStopped);
  if (!r.lightingNotSent.empty()) note("лампу зажечь не вышло: " + r.lightingNotSent);
  if (r.notSent > 0) note(console::format("не отправилось %d из %d", r.notSent, r.sent + r.notSent));
  std::int64_t more = bytesBeyond(r);
  if (more > 0) note(console::format("ответы не уместились в журнал: ещё %d байт", more));
  if (r.inputCut > 0) note(console::format("строк ввода обрезано: %d", r.inputCut));
  if (r.linesCut > 0) note(console::format("строк длиннее %d МиБ: %d, обрезаны", lineCap >> 20, r.linesCut));
  if (r.linesMended > 0) note(console::format("строк не в UTF-8: %d, байты заменены", r.linesMended));
  std::string file = text::visibleText(r.file);
  return notes.empty() ? file : file + " (" + text::visibleText(notes) + ")";
}

}  // namespace

std::size_t summary::entry(const record&, std::string text) {
  entries_.push_back(std::move(text));
  return entries_.size() - 1;
}

void summary::add(const record& r, const runIndex::seen& seen) {
  ++files_;
  if (isRun(r.end)) {
    if (!seen.first) {
      // The same run again: named beside the file it was first read from.
      entries_[runEntry_[seen.id]] += " = " + text::visibleText(r.file);
      ++copies_;
      return;
    }
    if (runEntry_.size() <= seen.id) runEntry_.resize(seen.id + 1);
    runEntry_[seen.id] = entries_.size();
    ++runs_;
  }
  auto e = static_cast<std::size_t>(r.end);
  ++counts_[e];
  std::size_t line = entry(r, shown(r));
  if (listsFiles(r.end)) listed_[e].push_back(line);
  if (!r.verdict) {
    if (!listsFiles(r.end)) noVerdict_.emplace_back(line, noVerdictText(r));
    return;
  }
  const verdictFound& v = *r.verdict;
  std::size_t off = v.off ? 1 : 0;
  switch (v.what) {
    case verdictFound::row: {
      auto [at, fresh] = index_.try_emplace({v.off, v.bytes, r.baud.value_or(0)}, groups_.size());
      if (fresh) groups_.push_back({v.off, v.bytes, r.baud, v.dialect, v.label, v.number, {}});
      groups_[at->second].entries.push_back(line);
      break;
    }
    case verdictFound::ownWords: ownWords_[off].emplace_back(line, kept(v).words); break;
    case verdictFound::nothing: nothing_[off].emplace_back(line, r.baud); break;
  }
}

std::string summary::text() const {
  std::string all;
  write([&](std::string_view s) { all += s; });
  return all;
}

// Written a heading and its lines at a time: the lines are what grows.
void summary::write(const sink& put) const {
  std::string out = console::format("Прочитано файлов: %d", files_) + "\n";
  auto flush = [&] {
    put(out);
    out.clear();
  };
  if (files_ == 0) return flush();
  if (copies_ > 0) out += console::format("Из них копии уже прочитанных прогонов: %d", copies_) + "\n";

  out += "\nКак закончились прогоны:\n";
  for (ending e : order) {
    auto i = static_cast<std::size_t>(e);
    if (counts_[i] == 0) continue;
    out += console::format("  %-24s %d", endingName(e), counts_[i]) + "\n";
    for (auto f : listed_[i]) out += "      " + entries_[f] + "\n";
    flush();
  }

  // Most frequent first; equal counts keep the order they were first seen in.
  std::vector<const group*> sorted;
  for (const auto& g : groups_) sorted.push_back(&g);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const group* a, const group* b) { return a->entries.size() > b->entries.size(); });
  for (bool off : {false, true}) {
    std::size_t o = off ? 1 : 0;
    bool any = std::any_of(sorted.begin(), sorted.end(), [&](const group* g) { return g->off == off; });
    if (any) {
      out += off ? "\nЛампу гасит (поиск выключения):\n" : "\nЛампа отвечает на:\n";
      for (const group* g : sorted) {
        if (g->off != off) continue;
        out += console::format("  %d × [%s] %s → %s", g->entries.size(), text::visibleText(g->dialect),
                               text::visibleText(g->label), text::quote(g->bytes));
        if (g->number > 0) out += console::format(" (строка %d)", g->number);
        out += baudText(g->baud) + "\n";
        for (auto f : g->entries) out += "      " + entries_[f] + "\n";
        flush();
      }
    }
    if (!ownWords_[o].empty()) {
      out += console::format(off ? "\nПоиск выключения, своими словами: %d" : "\nСвоими словами: %d",
                             ownWords_[o].size()) +
             "\n";
      for (const auto& [f, words] : ownWords_[o])
        out += "      " + entries_[f] + ": «" + text::visibleText(words) + "»\n";
      flush();
    }
    if (!nothing_[o].empty()) {
      out +=
          console::format(off ? "\nПоиск выключения: ничего не поменялось: %d" : "\nНичего не поменялось: %d",
                          nothing_[o].size()) +
          "\n";
      for (const auto& [f, baud] : nothing_[o]) out += "      " + entries_[f] + baudText(baud) + "\n";
      flush();
    }
  }
  if (!noVerdict_.empty()) {
    out += console::format("\nБез вердикта: %d", noVerdict_.size()) + "\n";
    for (const auto& [f, why] : noVerdict_)
      out += "      " + entries_[f] + (why.empty() ? "" : ": " + why) + "\n";
  }
  flush();
}

}  // namespace report
