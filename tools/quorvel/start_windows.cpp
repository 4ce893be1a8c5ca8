// The Windows entry takes the command line as UTF-16, so "-send П" sends the
// letter's UTF-8 bytes whatever the console's code page.
#include "platform.h"
#include "text.h"

int wmain(int argc, wchar_t** argv) {
  quorvel::platform::init();
  return quorvel::run(text::argumentsFromUtf16(argc, reinterpret_cast<const char16_t* const*>(argv)));
}
