#include "summary.h"

#include <algorithm>

#include "format.h"
#include "reader.h"
#include "render.h"
#include "text.h"

namespace report {

namespace {

// Whole sweeps show under their verdict, or under why they have none;
// every other ending lists its files under its count.
bool listsFiles(ending e) { return e != ending::sweep && e != ending::offSweep; }

constexpr ending order[] = {ending::sweep,    ending::offSweep,   ending::send,   ending::manual,
                            ending::listOnly, ending::openFailed, ending::noPort, ending::cutOff,
                            ending::notALog,  ending::unreadable, ending::empty};

// A file's name as the summary lists it, with what a reader must know before
// trusting what it says: why it was cut off or is no log, and commands that
// never reached the board (an unplugged adapter makes a sweep that "changed
// nothing").
// Everything from a log or a file name goes out through text::visibleText,
// so no control character in it reaches the console raw.
std::string shown(const record& r) {
  std::string notes = r.end == ending::cutOff ? std::string(stageName(r.reached)) : r.problem;
  auto note = [&](const std::string& n) { notes += (notes.empty() ? "" : "; ") + n; };
  if (!r.portStopped.empty()) note("порт перестал отвечать: " + r.portStopped);
  if (r.notSent > 0) note(quorvel::format("не отправилось %d из %d", r.notSent, r.sent + r.notSent));
  if (r.linesCut > 0) note(quorvel::format("строк длиннее %d МиБ: %d, обрезаны", lineCap >> 20, r.linesCut));
  if (r.linesMended > 0) note(quorvel::format("строк не в UTF-8: %d, байты заменены", r.linesMended));
  std::string file = text::visibleText(r.file);
  return notes.empty() ? file : file + " (" + text::visibleText(notes) + ")";
}

}  // namespace

void summary::add(const record& r) {
  ++files_;
  auto e = static_cast<std::size_t>(r.end);
  ++counts_[e];
  if (listsFiles(r.end)) listed_[e].push_back(shown(r));
  if (!r.verdict) {
    if (!listsFiles(r.end)) noVerdict_.emplace_back(shown(r), noVerdictText(r));
    return;
  }
  const verdictFound& v = *r.verdict;
  switch (v.what) {
    case verdictFound::row: {
      auto [at, fresh] = index_.try_emplace({v.off, v.bytes}, groups_.size());
      if (fresh) groups_.push_back({v.off, v.bytes, v.dialect, v.label, v.number, {}});
      groups_[at->second].files.push_back(shown(r));
      break;
    }
    case verdictFound::ownWords: ownWords_.emplace_back(shown(r), kept(v).words); break;
    case verdictFound::nothing: nothing_.push_back(shown(r)); break;
  }
}

std::string summary::text() const {
  std::string out = quorvel::format("Прочитано файлов: %d", files_) + "\n";
  if (files_ == 0) return out;

  out += "\nКак закончились прогоны:\n";
  for (ending e : order) {
    auto i = static_cast<std::size_t>(e);
    if (counts_[i] == 0) continue;
    out += quorvel::format("  %-24s %d", endingName(e), counts_[i]) + "\n";
    for (const auto& f : listed_[i]) out += "      " + f + "\n";
  }

  // Most frequent first; equal counts keep the order they were first seen in.
  std::vector<const group*> sorted;
  for (const auto& g : groups_) sorted.push_back(&g);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const group* a, const group* b) { return a->files.size() > b->files.size(); });
  for (bool off : {false, true}) {
    bool any = std::any_of(sorted.begin(), sorted.end(), [&](const group* g) { return g->off == off; });
    if (!any) continue;
    out += off ? "\nЛампу гасит (поиск выключения):\n" : "\nЛампа отвечает на:\n";
    for (const group* g : sorted) {
      if (g->off != off) continue;
      out += quorvel::format("  %d × [%s] %s → %s", g->files.size(), text::visibleText(g->dialect),
                             text::visibleText(g->label), quorvel::quote(g->bytes));
      if (g->number > 0) out += quorvel::format(" (строка %d)", g->number);
      out += "\n";
      for (const auto& f : g->files) out += "      " + f + "\n";
    }
  }
  if (!ownWords_.empty()) {
    out += quorvel::format("\nСвоими словами: %d", ownWords_.size()) + "\n";
    for (const auto& [f, words] : ownWords_) out += "      " + f + ": «" + text::visibleText(words) + "»\n";
  }
  if (!nothing_.empty()) {
    out += quorvel::format("\nНичего не поменялось: %d", nothing_.size()) + "\n";
    for (const auto& f : nothing_) out += "      " + f + "\n";
  }
  if (!noVerdict_.empty()) {
    out += quorvel::format("\nБез вердикта: %d", noVerdict_.size()) + "\n";
    for (const auto& [f, why] : noVerdict_) out += "      " + f + (why.empty() ? "" : ": " + why) + "\n";
  }
  return out;
}

}  // namespace report
