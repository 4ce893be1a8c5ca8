#include "closing.h"

#include "logtexts.h"

namespace quorvel {

namespace platform = console::platform;

closingLine chooseClosingLine(const std::optional<platform::moved>& moved,
                              const platform::workingFolder& folder) {
  // A log that is no longer where it was opened is where the technician
  // must look, wherever the working folder is.
  if (moved) {
    if (moved->to) return {texts::doneMovedTo, moved->to};
    return {texts::doneMoved, std::nullopt};
  }
  switch (folder.where) {
    case platform::workingFolder::kind::named: return {texts::doneIn, folder.path};
    case platform::workingFolder::kind::unnamed: return {texts::doneUnnamed, std::nullopt};
    case platform::workingFolder::kind::besideProgram: break;
  }
  return {texts::done, std::nullopt};
}

void doneLines(logger& log) {
  if (!log.onDisk()) return;
  log.Printf("");
  auto line = chooseClosingLine(log.moved(), platform::whereIsWorkingFolder());
  if (line.value) log.Printf(line.format, *line.value);
  else log.Printf(line.format);
}

}  // namespace quorvel
