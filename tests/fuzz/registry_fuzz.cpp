// The registry's port list made from whatever RegEnumValueW could leave in
// the buffers. Beyond not crashing:
// - a value's name (its first nameLen units, at most the buffer, ending at a
//   NUL) and data (up to a NUL or all 256 units) come out as well-formed
//   UTF-8 that encodes back to the same units, unpaired surrogates as U+FFFD;
// - the enumeration asks for indexes 0, 1, 2, ... with fresh buffers each
//   time, stops at the first code other than 0, never lists more than 64,
//   and lists each value as that value alone decodes;
// - the error of a key that won't open names its code as an unsigned number.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz.h"
#include "registry.h"
#include "text.h"

namespace {

using serial::registryValue;

// What the units must encode back to: up to the first NUL or n units,
// surrogate pairs kept, lone surrogates replaced.
std::u16string expectedUnits(const char16_t* u, std::size_t n) {
  std::u16string out;
  for (std::size_t i = 0; i < n && u[i] != 0; ++i) {
    char16_t c = u[i];
    bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      out += c;
      out += u[++i];
    } else {
      out += high || low ? char16_t{0xFFFD} : c;
    }
  }
  return out;
}

void checkText(const std::string& text, const char16_t* units, std::size_t n) {
  FUZZ_CHECK(text::validUtf8(text));
  FUZZ_CHECK(text.find('\0') == std::string::npos);
  auto back = text::toUtf16(text);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == expectedUnits(units, n));
}

// Fills a value the way a call might: some units of name and data (mostly
// small numbers and ASCII, sometimes surrogates), and sizes of any value.
void fill(registryValue& v, fuzz::reader& in) {
  std::uint8_t how = in.byte();
  std::size_t nameUnits = in.byte() % 24, dataUnits = in.byte() % 24;
  if (how & 1) nameUnits = registryValue::nameUnits;  // a name that fills its buffer
  if (how & 2) dataUnits = registryValue::dataUnits;  // data without a NUL
  auto unit = [&in]() -> char16_t {
    std::uint8_t b = in.byte();
    if (b < 0xC0) return b;  // ASCII and Latin-1, NUL included
    return static_cast<char16_t>(b << 8 | in.byte());
  };
  for (std::size_t i = 0; i < nameUnits; ++i) v.name[i] = unit();
  for (std::size_t i = 0; i < dataUnits; ++i) v.data[i] = unit();
  v.nameLen = how & 4 ? in.u32() : in.byte() % 40;
  v.type = in.byte() % 12;
  v.dataSize = how & 8 ? in.u32() : static_cast<std::uint32_t>(2 * dataUnits);
}

bool fresh(const registryValue& v) {
  static const registryValue blank;
  return std::memcmp(v.name, blank.name, sizeof v.name) == 0 &&
         std::memcmp(v.data, blank.data, sizeof v.data) == 0 && v.nameLen == registryValue::nameUnits &&
         v.dataSize == registryValue::dataUnits * 2 && v.type == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::reader in(data, size);

  // One value.
  registryValue one;
  fill(one, in);
  serial::Port p = serial::registryPort(one);
  FUZZ_CHECK(p.h == 0);
  checkText(p.Detail, one.name, std::min<std::size_t>(one.nameLen, registryValue::nameUnits));
  checkText(p.Name, one.data, registryValue::dataUnits);

  // An enumeration: each index gets a code from the input (mostly 0) and
  // buffers filled from it; one in eight enumerations never ends by itself.
  bool endless = (in.byte() & 7) == 0;
  std::vector<registryValue> seen;
  std::uint32_t expectIndex = 0;
  auto ports = serial::registryPorts([&](std::uint32_t index, registryValue& v) -> long {
    FUZZ_CHECK(index == expectIndex++);
    FUZZ_CHECK(fresh(v));
    if (!endless && (in.empty() || in.byte() < 24))
      return (in.byte() & 1) ? 259 : static_cast<long>(in.u32() | 1);
    fill(v, in);
    seen.push_back(v);
    return 0;
  });
  FUZZ_CHECK(expectIndex <= serial::maxListed);
  FUZZ_CHECK(ports.size() <= serial::maxListed);
  FUZZ_CHECK(ports.size() == seen.size());
  if (endless) FUZZ_CHECK(ports.size() == serial::maxListed);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    serial::Port alone = serial::registryPort(seen[i]);
    FUZZ_CHECK(ports[i].Name == alone.Name && ports[i].Detail == alone.Detail && ports[i].h == 0);
  }

  // The plain-text error of an unreadable key.
  long code = static_cast<long>(static_cast<std::int32_t>(in.u32()));
  serial::Error e = serial::registryError(code);
  FUZZ_CHECK(!e.Code().has_value());
  FUZZ_CHECK(e.Message().find("(код " + std::to_string(static_cast<std::uint32_t>(code)) + ")") !=
             std::string::npos);
  return 0;
}
