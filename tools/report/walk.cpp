#include "walk.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "files.h"
#include "record_names.h"
#include "text.h"

namespace report {

namespace {

// A file is read in blocks of this size; only the line being read and the
// record are kept.
constexpr std::size_t block = 64 << 10;

// Deeper than this, a folder is reported rather than walked.
constexpr int deepest = 64;

struct walker {
  const std::function<void(const record&)>& each;
  std::set<std::string> seen;            // folders walked, so a link can't lead round in a circle
  std::unordered_set<std::string> read;  // files read, so none is counted twice
  bool allRead = true;

  // A register: its name, and what tells its folder apart (looked up once
  // per folder).
  struct where {
    std::string name, key;
    where(const std::string& place, const std::string& folder)
        : name(text::replaceInvalid(place)), key(folder.empty() ? "" : files::identity(folder)) {
      if (key.empty() && !folder.empty()) key = "?" + folder;
    }
  };

  void give(record r, const where& at) {
    r.place = at.name;
    r.placeKey = at.key;
    each(r);
  }

  // A path that could not be read at all: recorded, and the run's status says so.
  record unreadable(const std::string& path, std::string why) {
    allRead = false;
    record r;
    r.file = text::replaceInvalid(path);
    r.end = ending::unreadable;
    r.problem = std::move(why);
    return r;
  }

  // A file, unless it was read already by another way.
  void file(const std::string& path, const where& at) {
    logReader reader(text::replaceInvalid(path));
    auto in = files::input::open(path);
    if (!in) {
      allRead = false;
      return give(reader.fail(in.error()), at);
    }
    auto facts = in->about();
    if (!facts.identity.empty() && !read.insert(std::move(facts.identity)).second) return;
    record r = readAll(reader, *in, allRead);
    r.modified = facts.modified;
    r.modifiedNanos = facts.nanos;
    give(std::move(r), at);
  }

  static record readAll(logReader& reader, files::input& in, bool& allRead) {
    thread_local std::string buf(block, '\0');  // one buffer for every file
    while (!reader.done()) {
      auto n = in.read(buf.data(), buf.size());
      if (!n) {
        allRead = false;
        return reader.fail(n.error());
      }
      if (*n == 0) break;
      reader.feed(std::string_view(buf.data(), *n));
    }
    return reader.finish();
  }

  void folder(const std::string& root, const std::string& path, const std::string& rel, int depth) {
    std::string id = files::identity(path);
    if (!id.empty() && !seen.insert(id).second) return;
    const where at(rel.empty() ? root : files::join(root, rel), path);
    // A folder that can't be walked is no register: it is said with no
    // register of its own.
    const where none("", "");
    if (depth > deepest) return give(unreadable(path, "папки вложены слишком глубоко"), none);
    auto entries = files::list(path);
    if (!entries) return give(unreadable(path, "папка не читается: " + entries.error()), none);
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& e : *entries) {
      std::string full = files::join(path, e.name);
      if (e.what == files::kind::folder)
        folder(root, full, rel.empty() ? e.name : files::join(rel, e.name), depth + 1);
      else if (isLogName(e.name))
        e.what == files::kind::file ? file(full, at) : give(unreadable(full, "не файл"), at);
    }
  }
};

}  // namespace

bool isLogName(std::string_view name) { return text::lowerAscii(name).ends_with(".log"); }

bool walk(const std::vector<std::string>& paths, const std::function<void(const record&)>& each) {
  walker w{each, {}, {}, true};
  for (const auto& p : paths) {
    std::string why;
    const walker::where own(files::folderOf(p), files::folderOf(p));
    switch (files::what(p, why)) {
      case files::kind::file: w.file(p, own); break;
      case files::kind::folder: w.folder(p, p, "", 0); break;
      case files::kind::missing: w.give(w.unreadable(p, "нет такого файла или папки"), {"", ""}); break;
      case files::kind::other:
        w.give(w.unreadable(p, why.empty() ? "не файл и не папка" : why), {"", ""});
        break;
    }
  }
  return w.allRead;
}

}  // namespace report
