#include "console.h"

#include <cstdint>
#include <expected>

namespace quorvel {

void logger::line(std::string text) {
  text += '\n';
  platform::holdInterrupts();
  if (f_) {
    auto failed = platform::writeFile(*f_, text);
    if (failed && !lost_) lost_ = std::move(failed);
  }
  platform::writeOut(text);
  platform::releaseInterrupts();
}

void logger::Close() {
  if (f_) platform::closeFile(*f_);
  f_.reset();
}

void logger::warnIfIncomplete() {
  if (notOpened_) {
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

namespace {

constexpr std::size_t copyChunk = 64 * 1024;

// Does the file hold a line that begins with mark?
std::expected<bool, serial::Error> holdsLineStarting(platform::File f, std::string_view mark) {
  std::string buf(copyChunk, '\0');
  std::uint64_t at = 0;
  std::size_t matched = 0;  // bytes of mark matched at the current line's start
  bool matching = true;     // still at the start of the current line
  for (;;) {
    auto n = platform::readFileAt(f, at, buf.data(), buf.size());
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return false;
    for (std::size_t i = 0; i < *n; ++i) {
      const char c = buf[i];
      if (c == '\n') {
        matched = 0, matching = true;
      } else if (matching && c == mark[matched]) {
        if (++matched == mark.size()) return true;
      } else {
        matching = false;
      }
    }
    at += *n;
  }
}

// "quorvel.log" with a stamp (and a number, when that name is taken too)
// before the extension; no character Windows forbids in a name.
std::string keptName(const std::string& name, const std::optional<platform::stamp>& when, int attempt) {
  auto dot = name.rfind('.');
  auto slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
  std::string middle = when ? format(" %04d-%02d-%02d %02d-%02d-%02d", when->year, when->month, when->day,
                                     when->hour, when->minute, when->second)
                            : std::string(" прежний");
  if (attempt > 1) middle += format(" (%d)", attempt);
  return name.substr(0, dot) + middle + name.substr(dot);
}

// Copies the whole file to a new file beside it; the new file's name.
std::expected<std::string, serial::Error> keepCopy(platform::File f, const std::string& name) {
  const auto when = platform::modifiedAt(f);
  constexpr int attempts = 100;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    std::string kept = keptName(name, when, attempt);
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

// Keeps the old log when it holds the mark; an error when it may hold it
// and is not kept, so it must not be emptied.
std::optional<serial::Error> keepIfMarked(platform::File f, const std::string& name, std::string_view mark) {
  auto holds = holdsLineStarting(f, mark);
  if (!holds) return serial::Error::Wrap("прежний журнал не читается: ", holds.error());
  if (!*holds) return std::nullopt;
  auto kept = keepCopy(f, name);
  if (!kept)
    return serial::Error::Wrap("в нём записанный ответ прошлого запуска, а сохранить его копию не вышло: ",
                               kept.error());
  auto slash = kept->find_last_of("/\\");
  platform::writeOut(format("(прошлый %s с записанным ответом сохранён рядом как «%s»)\n", name,
                            slash == std::string::npos ? *kept : kept->substr(slash + 1)));
  return std::nullopt;
}

}  // namespace

logger newLog(const std::string& name, std::string_view keepMark) {
  auto f = platform::createFile(name);
  std::optional<serial::Error> failed;
  if (!f) failed = f.error();
  if (!failed && !keepMark.empty()) failed = keepIfMarked(*f, name, keepMark);
  if (!failed) failed = platform::emptyFile(*f);
  if (failed) {
    if (f) platform::closeFile(*f);
    platform::writeOut(format("(не могу писать %s: %v — веду только на экран)\n", name, *failed));
    return logger(*failed);
  }
  return logger(*f);
}

namespace {
// Standard input read ahead of the line handed out last.
std::string pending;
// Input ran on without a line feed for maxRunOn bytes: it counts as ended.
bool ranOn = false;
// The line handed out last was longer than maxLine.
bool cutLast = false;
}  // namespace

bool lastLineCut() { return cutLast; }

std::string readLine() {
  std::string kept;       // the line as handed out: at most maxLine bytes of it
  std::size_t total = 0;  // the line's length so far, kept or not
  char last = 0;          // its last byte so far
  cutLast = false;
  for (;;) {
    if (pending.empty()) {
      if (ranOn) return kept;
      char buf[4096];
      std::size_t n = platform::readIn(buf, sizeof buf);
      if (n == 0) return kept;
      pending.assign(buf, n);
    }
    auto lf = pending.find('\n');
    std::size_t body = lf == std::string::npos ? pending.size() : lf;
    if (kept.size() < maxLine) kept.append(pending, 0, std::min(body, maxLine - kept.size()));
    total += body;
    if (body > 0) last = pending[body - 1];
    cutLast = total > maxLine;
    if (lf != std::string::npos) {
      pending.erase(0, lf + 1);
      // A cut line keeps its own ending.
      if (total > kept.size() && last == '\r') kept += '\r';
      kept += '\n';
      return kept;
    }
    pending.clear();
    if (total >= maxRunOn) {
      ranOn = true;
      return kept;
    }
  }
}

bool discardTypeAhead() {
  auto typed = platform::discardTypedInput();
  if (typed == platform::typeAhead::untouched) return false;
  const bool held = !pending.empty();
  pending.clear();
  return held || typed == platform::typeAhead::dropped;
}

void wait() {
  discardTypeAhead();
  platform::writeOut("\nНажмите Enter, чтобы закрыть окно…");
  if (!readLine().ends_with('\n')) platform::writeOut("\n");
}

}  // namespace quorvel
