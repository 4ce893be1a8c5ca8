// The Windows entry takes the command line as UTF-16, so "-send П" sends the
// letter's UTF-8 bytes, and a folder named in Cyrillic ("касса 5") arrives
// whole, whatever the console's code page.
#include "entry.h"
#include "platform.h"
#include "text.h"

int wmain(int argc, wchar_t** argv) {
  console::platform::init();
  return programMain(text::argumentsFromUtf16(argc, reinterpret_cast<const char16_t* const*>(argv)));
}
