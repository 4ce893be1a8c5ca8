#include "console.h"

#include "platform.h"

namespace console {

input& standardInput() {
  static input in;
  return in;
}

std::string input::readLine() {
  std::string kept;       // the line as handed out: at most maxLine bytes of it
  std::size_t total = 0;  // the line's length so far, kept or not
  char last = 0;          // its last byte so far
  cutLast_ = false;
  for (;;) {
    if (pending_.empty()) {
      if (ranOn_) return kept;
      char buf[4096];
      std::size_t n = platform::readIn(console_, buf, sizeof buf);
      if (n == 0) return kept;
      pending_.assign(buf, n);
    }
    auto lf = pending_.find('\n');
    std::size_t body = lf == std::string::npos ? pending_.size() : lf;
    if (kept.size() < maxLine) kept.append(pending_, 0, std::min(body, maxLine - kept.size()));
    total += body;
    if (body > 0) last = pending_[body - 1];
    cutLast_ = total > maxLine;
    if (lf != std::string::npos) {
      pending_.erase(0, lf + 1);
      // A cut line keeps its own ending.
      if (total > kept.size() && last == '\r') kept += '\r';
      kept += '\n';
      return kept;
    }
    pending_.clear();
    if (total >= maxRunOn) {
      ranOn_ = true;
      return kept;
    }
  }
}

bool input::discardTypeAhead() {
  auto typed = platform::discardTypedInput(console_);
  if (typed == platform::typeAhead::untouched) return false;
  const bool held = !pending_.empty();
  pending_.clear();
  return held || typed == platform::typeAhead::dropped;
}

void wait() {
  discardTypeAhead();
  platform::writeOut("\nНажмите Enter, чтобы закрыть окно…");
  if (!readLine().ends_with('\n')) platform::writeOut("\n");
}

bool ownWindow(const platform::consoleFacts& facts) { return facts.interactive && facts.processes == 1u; }

bool ownWindow() { return ownWindow(platform::aboutConsole()); }

}  // namespace console
