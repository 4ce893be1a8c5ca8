// The closing line of a sweep and of manual mode: which of its forms a run
// gets, from where its log is and where it was written.
#include "closing.h"

#include <gtest/gtest.h>

#include "logtexts.h"

namespace {

using kind = console::platform::workingFolder::kind;
namespace texts = quorvel::texts;

TEST(ClosingLine, SaysWhereTheLogIsNow) {
  struct row {
    const char* what;
    std::optional<console::platform::moved> moved;
    console::platform::workingFolder folder;
    std::string_view format;
    std::optional<std::string> value;
  };
  const console::platform::workingFolder beside{}, named{kind::named, "/home/k/касса"},
      unnamed{kind::unnamed};
  const console::platform::moved to{"/home/k/old.log"}, somewhere{};
  const row rows[] = {
      {"beside the program", std::nullopt, beside, texts::done, std::nullopt},
      {"in another folder, named", std::nullopt, named, texts::doneIn, "/home/k/касса"},
      {"in a folder too deep to name", std::nullopt, unnamed, texts::doneUnnamed, std::nullopt},
      {"renamed, the new name known", to, beside, texts::doneMovedTo, "/home/k/old.log"},
      {"moved, the folder elsewhere", to, named, texts::doneMovedTo, "/home/k/old.log"},
      {"moved, where to unknown", somewhere, unnamed, texts::doneMoved, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto line = quorvel::chooseClosingLine(r.moved, r.folder);
    EXPECT_EQ(line.format, r.format);
    EXPECT_EQ(line.value, r.value);
  }
}

}  // namespace
