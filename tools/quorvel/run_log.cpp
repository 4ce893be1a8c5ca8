#include "run_log.h"

#include <cstdint>
#include <expected>
#include <vector>

#include "logname.h"

namespace quorvel {

using console::format;
namespace platform = console::platform;

void logger::line(std::string text) {
  text += '\n';
  platform::holdInterrupts();
  if (f_ && !lost_) {
    if (auto failed = platform::writeFile(*f_, text)) {
      lost_ = std::move(failed);
      endLog();
    } else {
      whole_ += text.size();
    }
  }
  platform::writeOut(text);
  platform::releaseInterrupts();
}

void logger::endLog() {
  // What the failed write left of its line goes; a file that can't be cut
  // back holds a broken line, and nothing is written after it.
  if (platform::cutFile(*f_, whole_)) {
    cut_ = true;
    return;
  }
  writeCutLine();
}

void logger::writeCutLine() {
  if (cut_ || !f_ || !lost_) return;
  if (cutLine_.empty()) {
    cut_ = true;
    return;
  }
  ++cutTries_;
  const std::string last = format(cutLine_, *lost_) + "\n";
  if (!platform::writeFile(*f_, last)) {
    cut_ = true;
    return;
  }
  // It did not fit (or only part of it): the log ends at its last whole line
  // for now; the end of the run tries once more.
  if (platform::cutFile(*f_, whole_) || cutTries_ >= 2) cut_ = true;
}

void logger::Close() {
  if (f_) {
    writeCutLine();
    platform::closeFile(*f_);
  }
  f_.reset();
}

void logger::warnIfIncomplete() {
  if (f_) writeCutLine();
  if (notOpened_ && old_ != oldLog::other) {
    // The log beside the program is the run before's, left whole because
    // it holds (or may hold) that run's answer: it is the one to send.
    platform::writeOut(format(
        old_ == oldLog::holdsAnswer
            ? "\nВНИМАНИЕ: журнал этого запуска не записан — %v\n"
              "quorvel.log рядом с программой — от прошлого запуска, и в нём его ответ: обязательно пришлите его.\n"
              "А то, что на экране сейчас, перепишите или сфотографируйте.\n"
            : "\nВНИМАНИЕ: журнал этого запуска не записан — %v\n"
              "quorvel.log рядом с программой — от прошлого запуска, в нём может быть его ответ: пришлите и его.\n"
              "А то, что на экране сейчас, перепишите или сфотографируйте.\n",
        *notOpened_));
  } else if (notOpened_) {
    platform::writeOut(
        format("\nВНИМАНИЕ: журнал этого запуска не записан — %v\n"
               "Если рядом с программой лежит quorvel.log, он от другого запуска: не присылайте его,\n"
               "а перепишите или сфотографируйте то, что на экране.\n",
               *notOpened_));
  } else if (f_ && platform::fileGone(*f_)) {
    platform::writeOut(
        "\nВНИМАНИЕ: журнала этого запуска больше нет — quorvel.log (или его папку) удалили во время работы.\n"
        "Перепишите или сфотографируйте то, что на экране.\n");
  } else if (lost_) {
    platform::writeOut(
        format("\nВНИМАНИЕ: журнал этого запуска записан не полностью — %v\n"
               "В quorvel.log нет части того, что на экране: пришлите вместе с ним снимок экрана.\n",
               *lost_));
  }
}

bool logger::onDisk() const { return f_ && !platform::fileGone(*f_); }

std::optional<platform::moved> logger::moved() const {
  if (!f_) return std::nullopt;
  return platform::movedFrom(*f_, name_);
}

namespace {

constexpr std::size_t copyChunk = 64 * 1024;

// Does the file hold a line that begins with one of marks?
std::expected<bool, serial::Error> holdsLineStarting(platform::File f,
                                                     std::span<const std::string_view> marks) {
  std::string buf(copyChunk, '\0');
  std::uint64_t at = 0;
  std::size_t column = 0;  // bytes of the current line so far
  // Per mark: still matching the current line's start.
  std::vector<bool> matching(marks.size(), true);
  for (;;) {
    auto n = platform::readFileAt(f, at, buf.data(), buf.size());
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return false;
    for (std::size_t i = 0; i < *n; ++i) {
      const char c = buf[i];
      if (c == '\n') {
        column = 0;
        matching.assign(marks.size(), true);
        continue;
      }
      for (std::size_t m = 0; m < marks.size(); ++m) {
        if (!matching[m] || column >= marks[m].size()) continue;
        if (c != marks[m][column]) matching[m] = false;
        else if (column + 1 == marks[m].size()) return true;
      }
      ++column;
    }
    at += *n;
  }
}

// Copies the whole file to a new file beside it; the new file's name.
std::expected<std::string, serial::Error> keepCopy(platform::File f, const std::string& name) {
  const auto when = platform::modifiedAt(f);
  constexpr int attempts = 100;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    std::string kept = logbook::keptName(
        name,
        when ? std::optional<logbook::wallTime>(logbook::wallTime{when->year, when->month, when->day,
                                                                  when->hour, when->minute, when->second})
             : std::nullopt,
        attempt);
    auto made = platform::createNewFile(kept);
    if (!made) return std::unexpected(made.error());
    if (!*made) continue;  // taken: never overwritten
    const platform::File copy = **made;
    std::optional<serial::Error> failed;
    std::string buf(copyChunk, '\0');
    for (std::uint64_t at = 0;;) {
      auto n = platform::readFileAt(f, at, buf.data(), buf.size());
      if (!n) failed = n.error();
      if (!n || *n == 0) break;
      if ((failed = platform::writeFile(copy, std::string_view(buf.data(), *n)))) break;
      at += *n;
    }
    platform::closeFile(copy);
    if (failed) {
      platform::removeFile(kept);
      return std::unexpected(*failed);
    }
    return kept;
  }
  return std::unexpected(serial::Error::Text("все имена для копии уже заняты"));
}

// Why an old log is not emptied: it is not kept, and holds (or may hold)
// an answer.
struct notKept {
  serial::Error why;
  logger::oldLog old;
};

// Keeps the old log when it holds one of the marks; what stops it from
// being emptied when it may hold one and is not kept.
std::optional<notKept> keepIfMarked(platform::File f, const std::string& name,
                                    std::span<const std::string_view> marks) {
  auto holds = holdsLineStarting(f, marks);
  if (!holds)
    return notKept{serial::Error::Wrap("прежний журнал не читается: ", holds.error()),
                   logger::oldLog::unread};
  if (!*holds) return std::nullopt;
  auto kept = keepCopy(f, name);
  if (!kept)
    return notKept{
        serial::Error::Wrap("в нём записанный ответ прошлого запуска, а сохранить его копию не вышло: ",
                            kept.error()),
        logger::oldLog::holdsAnswer};
  auto slash = kept->find_last_of("/\\");
  platform::writeOut(format("(прошлый %s с записанным ответом сохранён рядом как «%s»)\n", name,
                            slash == std::string::npos ? *kept : kept->substr(slash + 1)));
  return std::nullopt;
}

}  // namespace

logger newLog(const std::string& name, std::span<const std::string_view> keepMarks,
              std::string_view cutLine) {
  auto f = platform::createFile(name);
  std::optional<serial::Error> failed;
  auto old = logger::oldLog::other;
  if (!f) failed = f.error();
  if (!failed && !keepMarks.empty()) {
    if (auto notEmptied = keepIfMarked(*f, name, keepMarks)) {
      failed = std::move(notEmptied->why);
      old = notEmptied->old;
    }
  }
  if (!failed) failed = platform::emptyFile(*f);
  if (failed) {
    if (f) platform::closeFile(*f);
    platform::writeOut(format("(не могу писать %s: %v — веду только на экран)\n", name, *failed));
    return logger(*failed, old);
  }
  return logger(*f, name, cutLine);
}

}  // namespace quorvel
