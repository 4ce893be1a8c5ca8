#include "closing.h"

#include "logtexts.h"
#include "platform.h"

namespace quorvel {

void doneLines(logger& log) {
  if (!log.onDisk()) return;
  log.Printf("");
  if (auto folder = platform::workingFolderElsewhere()) log.Printf(texts::doneIn, *folder);
  else log.Printf(texts::done);
}

}  // namespace quorvel
