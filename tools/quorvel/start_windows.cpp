// The Windows entry takes the command line as UTF-16, so "-send П" sends the
// letter's UTF-8 bytes whatever the console's code page.
#include "platform.h"
#include "text.h"

int wmain(int argc, wchar_t** argv) {
  quorvel::platform::init();
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::u16string_view w(reinterpret_cast<const char16_t*>(argv[i]));
    args.push_back(text::fromUtf16(w.data(), w.size()));
  }
  return quorvel::run(args);
}
