// Prints the log's texts that scripts/soak checks a run by, as one JSON
// object: a text's name in logtexts.h → the text, a list of texts as a list,
// a number as a number. The soak runs this program instead of reading the
// header, so it compares a run's log with the program's own words; a text
// the soak comes to need is one line in the table below.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "logtexts.h"
#include "text.h"

namespace {

struct printed {
  std::string_view name;
  std::vector<std::string_view> texts;  // one for a text, each of a list's
  bool list = false;
  long long number = 0;  // when texts is empty
};

printed entry(std::string_view name, std::string_view text) { return {name, {text}}; }
template <std::size_t n>
printed entry(std::string_view name, const std::array<std::string_view, n>& list) {
  return {name, {list.begin(), list.end()}, true};
}
printed entry(std::string_view name, std::size_t number) {
  return {name, {}, false, static_cast<long long>(number)};
}

// The name as written in logtexts.h, so a text can't be printed under another's name.
#define TEXT(name) entry(#name, quorvel::texts::name)

// One text a line, in the header's order.
// clang-format off
const printed table[] = {
    TEXT(opened),
    TEXT(notSent),
    TEXT(answer),
    TEXT(greeted),
    TEXT(row),
    TEXT(rowNotSent),
    TEXT(rowAnswer),
    TEXT(question),
    TEXT(recorded),
    TEXT(replHelp),
    TEXT(replAnswer),
    TEXT(windowKept),
    TEXT(moreBytes),
    TEXT(done),
    TEXT(logCut),
    TEXT(keepMarks),
    TEXT(noAnswer),
    TEXT(nothingSent1),
};
// clang-format on

// A log text is one line: no control character in it, so text::quoted (a
// backslash before each quote and backslash) writes it as a JSON string.
bool oneLine(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

int main() {
  std::string out = "{\n";
  for (const auto& e : table) {
    std::string value;
    if (e.texts.empty()) {
      value = std::to_string(e.number);
    } else {
      for (auto t : e.texts) {
        if (!oneLine(t)) {
          std::fprintf(stderr, "logtexts_json: %.*s holds a control character\n",
                       static_cast<int>(e.name.size()), e.name.data());
          return 1;
        }
        value += (value.empty() ? "" : ", ") + text::quoted(t);
      }
      if (e.list) value = "[" + value + "]";
    }
    out += "  " + text::quoted(e.name) + ": " + value + (&e == &table[std::size(table) - 1] ? "\n" : ",\n");
  }
  out += "}\n";
  return std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
