#include "run_index.h"

#include <algorithm>
#include <numeric>

#include "logname.h"
#include "text.h"

namespace report {

namespace {

// The mark's hex digits as a number (the program draws eight); a mark of
// another shape by a hash of its text.
std::uint64_t markValue(std::string_view mark) {
  std::uint64_t v = 0;
  bool hex = mark.size() <= 15;
  for (char c : mark) {
    int d = text::hexValue(c);
    if (d < 0) hex = false;
    v = v * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
  }
  if (hex) return v;
  v = 0xCBF29CE484222325ULL;
  for (char c : mark) v = (v ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  return v | (1ULL << 63);  // never the value of a short mark
}

runIndex::runKey keyOf(const record& r) {
  if (r.run && !r.run->mark.empty()) return {true, markValue(r.run->mark)};
  return {false, r.content};
}

// How much of its run a record holds: a run read to its end, one whose log
// says it broke off, one cut off; with its verdict or without.
int wholeness(ending e, bool verdict) {
  int whole = e == ending::cutOff ? 0 : e == ending::incomplete ? 1 : 2;
  return whole * 2 + (verdict ? 1 : 0);
}

// The folder a file lies in, an archive's entry in the archive.
std::string_view folderOf(std::string_view file) {
  auto cut = file.find_last_of("/\\:");
  return cut == std::string_view::npos ? std::string_view() : file.substr(0, cut);
}

}  // namespace

std::shared_ptr<const std::string> runIndex::textOf(std::string text) {
  if (text.empty()) return nullptr;
  auto [at, fresh] = texts_.try_emplace(text);
  if (fresh) at->second = std::make_shared<const std::string>(std::move(text));
  return at->second;
}

// A fleet's runs give a few dozen verdicts between them: each is kept once.
runIndex::run runIndex::factsOf(const record& r) {
  run x;
  x.end = r.end;
  x.reached = r.reached;
  x.problem = textOf(r.problem);
  if (r.verdict) {
    verdictFound v = kept(*r.verdict);
    std::string key;
    for (const std::string* part : {&v.dialect, &v.label, &v.words})
      key += std::to_string(part->size()) + ":" + *part;
    key += std::to_string(v.bytes.size()) + ":";
    key.append(v.bytes.begin(), v.bytes.end());
    key += "/" + std::to_string(v.what) + "/" + std::to_string(v.off) + "/" + std::to_string(v.number);
    auto [at, fresh] = verdicts_.try_emplace(std::move(key));
    if (fresh) at->second = std::make_shared<const verdictFound>(std::move(v));
    x.verdict = at->second;
  }
  x.baud = r.baud;
  x.noVerdict = textOf(noVerdictText(r));
  x.notCounted = r.noVerdict == unrecorded::notCounted;
  x.content = r.content;
  return x;
}

runIndex::seen runIndex::add(const record& r) {
  seen s;
  if (r.placeKey.empty()) {  // a path that is no register's file: a folder not walked, a name not there
    s.id = ids_++;
    return s;
  }
  place& p = places_[r.placeKey];
  // A register's files mostly come one after another: the one before is
  // done, and its lists need no room to grow.
  if (last_ && last_ != &p) {
    last_->runs.shrink_to_fit();
    last_->points.shrink_to_fit();
  }
  last_ = &p;
  if (p.files == 0) p.name = r.place;
  ++p.files;
  if (r.modified && (!p.lastModified || *r.modified > *p.lastModified)) p.lastModified = r.modified;

  auto at = static_cast<std::uint32_t>(p.runs.size());
  if (isRun(r.end)) {  // a file that is no run is never one with another
    auto [it, fresh] = runAt_.try_emplace({&p, keyOf(r)}, at);
    if (!fresh) at = it->second;
  }
  if (at == p.runs.size()) {
    p.runs.push_back(factsOf(r));
    run& x = p.runs.back();
    x.key = keyOf(r);
    x.id = ids_++;
    x.first = static_cast<std::uint32_t>(p.points.size());
  } else {
    run& was = p.runs[at];
    s.first = false;
    s.sameAs = nameOf(p.points[was.first]);
    // Files of one run that hold different amounts of it (a copy cut off
    // on its way): the run is what the most of it says, and of two alike
    // the same one whatever order they come in.
    int now = wholeness(r.end, r.verdict.has_value());
    int before = wholeness(was.end, was.verdict != nullptr);
    if (now > before || (now == before && r.content < was.content)) {
      run better = factsOf(r);
      better.modified = was.modified;
      better.key = was.key;
      better.id = was.id;
      better.first = was.first;
      was = std::move(better);
    }
  }
  run& x = p.runs[at];
  s.id = x.id;
  if (r.modified && (!x.modified || *r.modified < *x.modified)) x.modified = r.modified;
  seenAt pt;
  pt.name = names_.size();
  pt.nameSize = static_cast<std::uint32_t>(r.file.size());
  names_ += r.file;
  pt.run = at;
  pt.modified = r.modified;
  pt.nanos = static_cast<std::int32_t>(r.modifiedNanos);
  if (r.run) {
    pt.startLocal = r.run->localSeconds;
    pt.offsetMinutes = r.run->offsetMinutes;
  }
  p.points.push_back(pt);
  return s;
}

std::vector<const runIndex::place*> runIndex::places() const {
  std::vector<const place*> out;
  for (const auto& [key, p] : places_) out.push_back(&p);
  std::stable_sort(out.begin(), out.end(), [](const place* a, const place* b) { return a->name < b->name; });
  return out;
}

runIndex::ordered runIndex::orderOf(const place& p, std::int64_t now) const {
  // The points by file name, then by their run's key (two runs in one
  // file); runs numbered by their first point.
  std::vector<std::size_t> byName(p.points.size());
  std::iota(byName.begin(), byName.end(), 0);
  std::sort(byName.begin(), byName.end(), [&](std::size_t a, std::size_t b) {
    auto na = nameOf(p.points[a]), nb = nameOf(p.points[b]);
    if (na != nb) return na < nb;
    return p.runs[p.points[a].run].key < p.runs[p.points[b].run].key;
  });
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> number(p.runs.size(), none);
  ordered out{{}, {}, runOrder({}, now)};
  std::vector<point> points;
  for (std::size_t i : byName) {
    const seenAt& seen = p.points[i];
    if (number[seen.run] == none) {
      number[seen.run] = out.runs.size();
      out.runs.push_back(&p.runs[seen.run]);
      out.files.emplace_back();
    }
    std::string_view file = nameOf(seen);
    out.files[number[seen.run]].push_back(file);
    point pt;
    pt.run = number[seen.run];
    pt.modified = seen.modified;
    pt.nanos = seen.nanos;
    logbook::logName name = logbook::readLogName(file);
    pt.kept = name.is == logbook::logName::kept;
    pt.live = name.is == logbook::logName::live;
    pt.stamp = name.stamp;
    pt.folder = std::string(folderOf(file));
    if (seen.startLocal) {
      record::runLine line{*seen.startLocal, seen.offsetMinutes, {}, {}};
      pt.startUtc = line.utcSeconds();
      pt.startLocal = seen.startLocal;
      pt.offsetMinutes = seen.offsetMinutes;
    }
    points.push_back(std::move(pt));
  }
  out.order = runOrder(std::move(points), now);
  return out;
}

}  // namespace report
