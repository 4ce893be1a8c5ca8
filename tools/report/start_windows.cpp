// The Windows entry takes the command line as UTF-16, so a folder or file
// named in Cyrillic ("касса 5.log") arrives whole whatever the code page.
#include "platform.h"
#include "report.h"
#include "text.h"

int wmain(int argc, wchar_t** argv) {
  quorvel::platform::init();
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::u16string_view w(reinterpret_cast<const char16_t*>(argv[i]));
    args.push_back(text::fromUtf16(w.data(), w.size()));
  }
  return report::run(args);
}
