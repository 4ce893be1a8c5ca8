// quote and unescape on any input. Beyond not crashing:
// - quote: "(ничего)" for no bytes, else the projection in quotes with one
//   character per byte (printable ASCII as itself, the rest as '.', quote and
//   backslash escaped), two blanks, and 3n-1 characters of upper-case hex in
//   square brackets that spell the bytes;
// - unescape: text without a backslash is its own bytes; never longer than
//   the text, never empty for a non-empty text, never shorter than a quarter
//   of it; and any bytes written out with the escapes come back unchanged.
#include <cstdint>
#include <string>

#include "fuzz.h"
#include "render.h"

namespace {

using quorvel::quote;
using quorvel::unescape;

bool printable(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

void checkQuote(const text::Bytes& bytes) {
  const std::string q = quote(bytes);
  if (bytes.empty()) {
    FUZZ_CHECK(q == "(ничего)");
    return;
  }
  FUZZ_CHECK(!q.empty() && q.front() == '"');
  // The projection, its escapes undone.
  std::string shown;
  std::size_t i = 1;
  while (i < q.size() && q[i] != '"') {
    if (q[i] == '\\') {
      FUZZ_CHECK(i + 1 < q.size() && (q[i + 1] == '\\' || q[i + 1] == '"'));
      ++i;
    }
    shown += q[i++];
  }
  FUZZ_CHECK(i < q.size());
  ++i;
  FUZZ_CHECK(q.compare(i, 3, "  [") == 0);
  i += 3;
  FUZZ_CHECK(q.back() == ']');
  const std::string hex = q.substr(i, q.size() - 1 - i);

  const std::size_t n = bytes.size();
  FUZZ_CHECK(shown.size() == n);
  FUZZ_CHECK(hex.size() == 3 * n - 1);
  static const char digits[] = "0123456789ABCDEF";
  for (std::size_t k = 0; k < n; ++k) {
    std::uint8_t b = bytes[k];
    FUZZ_CHECK(shown[k] == (printable(b) ? static_cast<char>(b) : '.'));
    FUZZ_CHECK(hex[3 * k] == digits[b >> 4]);
    FUZZ_CHECK(hex[3 * k + 1] == digits[b & 15]);
    if (k + 1 < n) FUZZ_CHECK(hex[3 * k + 2] == ' ');
  }
}

// The bytes written as a technician could type them: each byte through one
// of the escapes that can stand for it, or as itself when it is not a
// backslash; the choice is taken from the selector bytes.
std::string escaped(const std::string& bytes, fuzz::reader& choose) {
  static const char lower[] = "0123456789abcdef";
  static const char upper[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    auto b = static_cast<std::uint8_t>(ch);
    std::uint8_t how = choose.byte() % 4;
    if (how == 0 || (b == '\\' && how == 1)) {
      const char* d = how == 0 && (choose.byte() & 1) ? lower : upper;
      out += "\\x";
      out += d[b >> 4];
      out += d[b & 15];
    } else if (how == 1 || b == '\\') {
      switch (b) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default: out += ch;
      }
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The input as bytes from the line.
  checkQuote(text::Bytes(data, data + size));

  // The input as typed text.
  const text::Bytes typed = unescape(text);
  FUZZ_CHECK(typed.size() <= text.size());
  FUZZ_CHECK(text.empty() == typed.empty());
  FUZZ_CHECK(typed.size() * 4 >= text.size());
  if (text.find('\\') == std::string::npos) FUZZ_CHECK(typed == text::Bytes(text.begin(), text.end()));
  checkQuote(typed);

  // The first half of the input as bytes, escaped under the second half's
  // choices, comes back unchanged.
  fuzz::reader in(data, size);
  std::string bytes = in.take(size / 2);
  std::string typedForm = escaped(bytes, in);
  FUZZ_CHECK(unescape(typedForm) == text::Bytes(bytes.begin(), bytes.end()));
  return 0;
}
