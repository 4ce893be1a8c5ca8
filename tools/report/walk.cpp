#include "walk.h"

#include <algorithm>
#include <set>

#include "files.h"
#include "reader.h"
#include "text.h"

namespace report {

namespace {

// A file is read in blocks of this size; only the line being read and the
// record are kept.
constexpr std::size_t block = 64 << 10;

// Deeper than this, a folder is reported rather than walked.
constexpr int deepest = 64;

record unreadable(const std::string& path, std::string why) {
  record r;
  r.file = text::replaceInvalid(path);
  r.end = ending::unreadable;
  r.problem = std::move(why);
  return r;
}

struct walker {
  const std::function<void(const record&)>& each;
  std::set<std::string> seen;  // folders walked, so a link can't lead round in a circle

  void folder(const std::string& path, int depth) {
    std::string id = files::identity(path);
    if (!id.empty() && !seen.insert(id).second) return;
    if (depth > deepest) return each(unreadable(path, "папки вложены слишком глубоко"));
    auto entries = files::list(path);
    if (!entries) return each(unreadable(path, "папка не читается: " + entries.error()));
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& e : *entries) {
      std::string full = files::join(path, e.name);
      if (e.what == files::kind::folder) folder(full, depth + 1);
      else if (isLogName(e.name))
        each(e.what == files::kind::file ? readFile(full) : unreadable(full, "не файл"));
    }
  }
};

}  // namespace

bool isLogName(std::string_view name) { return text::lowerAscii(name).ends_with(".log"); }

record readFile(const std::string& path) {
  logReader reader(text::replaceInvalid(path));
  auto in = files::input::open(path);
  if (!in) return reader.fail(in.error());
  thread_local std::string buf(block, '\0');  // one buffer for every file
  while (!reader.done()) {
    auto n = in->read(buf.data(), buf.size());
    if (!n) return reader.fail(n.error());
    if (*n == 0) break;
    reader.feed(std::string_view(buf.data(), *n));
  }
  return reader.finish();
}

void walk(const std::vector<std::string>& paths, const std::function<void(const record&)>& each) {
  walker w{each, {}};
  for (const auto& p : paths) {
    std::string why;
    switch (files::what(p, why)) {
      case files::kind::file: each(readFile(p)); break;
      case files::kind::folder: w.folder(p, 0); break;
      case files::kind::missing: each(unreadable(p, "нет такого файла или папки")); break;
      case files::kind::other: each(unreadable(p, why.empty() ? "не файл и не папка" : why)); break;
    }
  }
}

}  // namespace report
