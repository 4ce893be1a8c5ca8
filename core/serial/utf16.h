// UTF-16 <-> UTF-8 conversion shared by the Windows sources (device paths,
// registry values, the console) and testable on every platform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace serial {

// Decodes UTF-16 units to UTF-8, stopping at the first NUL unit or after n
// units. An unpaired surrogate becomes U+FFFD.
std::string fromUtf16(const char16_t* units, std::size_t n);

// Encodes UTF-8 text as UTF-16. Invalid UTF-8 sequences become U+FFFD.
// Returns nothing when the text holds a NUL character and nulOk is false
// (such a text can't become a NUL-terminated system string).
std::optional<std::u16string> toUtf16(std::string_view text, bool nulOk = false);

}  // namespace serial
