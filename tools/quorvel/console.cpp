/*
 * Sends each message line to the console and the optional log file, and reads standard input a
 * line at a time through one buffer that all readLine calls share. newLog falls back to a
 * console-only logger when the file cannot be created.
 */
#include "console.h"

namespace quorvel {

void logger::line(std::string text) {
  text += '\n';
  // The hold spans both writes, so Ctrl+C or a closed window can only take effect once the line is
  // in the console and the log alike.
  platform::holdInterrupts();
  platform::writeOut(text);
  if (f_) platform::writeFile(*f_, text);
  platform::releaseInterrupts();
}

void logger::Close() {
  if (f_) platform::closeFile(*f_);
  // Emptying f_ sends later lines to the console alone and keeps the destructor's Close from
  // closing the file a second time.
  f_.reset();
}

logger newLog(const std::string& name) {
  auto f = platform::createFile(name);
  if (!f) {
    platform::writeOut(format("(не могу писать %s: %v — веду только на экран)\n", name, f.error()));
    return logger();
  }
  return logger(*f);
}

namespace {
// Standard input read ahead of the line handed out last.
std::string pending;
}  // namespace

std::string readLine() {
  std::size_t searched = 0;
  for (;;) {
    auto lf = pending.find('\n', searched);
    if (lf != std::string::npos) {
      std::string line = pending.substr(0, lf + 1);
      pending.erase(0, lf + 1);
      return line;
    }
    // Bytes already scanned have no line feed: with pending "ab" and a read of "c\n", the next
    // search starts at index 2.
    searched = pending.size();
    char buf[4096];
    std::size_t n = platform::readIn(buf, sizeof buf);
    // At end of input the leftover text is handed out and pending is emptied, so any further call
    // returns an empty string.
    if (n == 0) {
      std::string rest;
      rest.swap(pending);
      return rest;
    }
    pending.append(buf, n);
  }
}

void wait() {
  platform::writeOut("\nНажмите Enter, чтобы закрыть окно…");
  readLine();
}

}  // namespace quorvel
