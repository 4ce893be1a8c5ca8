// The log reader on any bytes, fed in pieces of any size: it never crashes or
// hangs, gives exactly one record, and gives the same record however the
// bytes were split.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz.h"
#include "record_names.h"
#include "tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  report::record whole = report::readLog("f", all);

  // The same bytes in pieces whose sizes come from the first byte.
  std::size_t step = size == 0 ? 1 : data[0] % 13 + 1;
  report::logReader pieces("f");
  for (std::size_t i = 0; i < size && !pieces.done(); i += step) pieces.feed(all.substr(i, step));
  report::record split = pieces.finish();

  std::string a = report::jsonLine(whole), b = report::jsonLine(split);
  FUZZ_CHECK(a == b);
  FUZZ_CHECK(a.find('\n') == a.size() - 1);  // one line, one record
  FUZZ_CHECK(report::csvRow(whole).ends_with("\r\n"));
  FUZZ_CHECK(!whole.verdict || whole.end != report::ending::notALog);
  return 0;
}
