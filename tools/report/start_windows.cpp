// The Windows entry takes the command line as UTF-16, so a folder or file
// named in Cyrillic ("касса 5.log") arrives whole whatever the code page.
#include "platform.h"
#include "report.h"
#include "text.h"

int wmain(int argc, wchar_t** argv) {
  quorvel::platform::init();
  return report::run(text::argumentsFromUtf16(argc, reinterpret_cast<const char16_t* const*>(argv)));
}
