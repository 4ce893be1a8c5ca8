#include "console.h"

#include "platform.h"

namespace console {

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

bool ownWindow(const platform::consoleFacts& facts) { return facts.interactive && facts.processes == 1u; }

bool ownWindow() { return ownWindow(platform::aboutConsole()); }

}  // namespace console
