#include "console.h"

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
  } else if (lost_) {
    platform::writeOut(
        format("\nВНИМАНИЕ: журнал этого запуска записан не полностью — %v\n"
               "В quorvel.log нет части того, что на экране: пришлите вместе с ним снимок экрана.\n",
               *lost_));
  }
}

logger newLog(const std::string& name) {
  auto f = platform::createFile(name);
  if (!f) {
    platform::writeOut(format("(не могу писать %s: %v — веду только на экран)\n", name, f.error()));
    return logger(f.error());
  }
  return logger(*f);
}

namespace {
// Standard input read ahead of the line handed out last.
std::string pending;
// Input ran on without a line feed for maxRunOn bytes: it counts as ended.
bool ranOn = false;
}  // namespace

std::string readLine() {
  std::string kept;       // the line as handed out: at most maxLine bytes of it
  std::size_t total = 0;  // the line's length so far, kept or not
  char last = 0;          // its last byte so far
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
