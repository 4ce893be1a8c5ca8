// The system's own text for a Windows error code (FormatMessageW), in the
// language of the system.
#include <windows.h>

#include "failure.h"
#include "text.h"

namespace failure {

std::string SystemMessage(long code) {
  wchar_t* text = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string m;
  if (n != 0 && text) m = text::fromUtf16(reinterpret_cast<const char16_t*>(text), n);
  if (text) ::LocalFree(text);
  // The system's own text, full stop included; only its line end goes.
  while (!m.empty() && (m.back() == ' ' || m.back() == '\r' || m.back() == '\n')) m.pop_back();
  if (m.empty()) m = "ошибка Windows " + std::to_string(code);
  return m;
}

}  // namespace failure
