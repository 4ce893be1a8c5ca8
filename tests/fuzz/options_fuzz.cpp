// The option parser on any command line. Beyond not crashing:
// - parsePrefixedInteger agrees with strtoull on the forms it takes (sign, then 0x,
//   0o, 0b, a leading 0 or plain decimal, within the signed 64-bit range),
//   and every 64-bit value written in each of those forms reads back;
// - parseOptions: a command line built from the option table (both dash
//   forms, "=value" or the next argument, switches with and without a truth
//   value, the same option twice, a lone "--" or a bare word) gives the
//   options a reader of the usage listing expects, or the failure it
//   expects (a bare word anywhere, anything after "--", a speed outside
//   32 bits); and on any argument list the outcome and its message fit
//   together (help: the listing; failure: the problem, then the listing),
//   and a bare word in front of it is a failure that names it.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz.h"
#include "options.h"
#include "text.h"

namespace {

using quorvel::parsed;
using quorvel::parseOptions;

// The reference: the sign and base prefix read here, the digits by
// strtoull, which must take all of them (and may not see a sign or blanks of
// its own).
std::optional<std::int64_t> reference(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (t.size() >= 2 && t[0] == '0') {
    char p = t[1] | 0x20;
    base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 8;
    t.remove_prefix(p == 'x' || p == 'o' || p == 'b' ? 2 : 1);
  }
  auto digit = [base](char c) {
    int d = c >= '0' && c <= '9'                     ? c - '0'
            : (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? (c | 0x20) - 'a' + 10
                                                     : 99;
    return d < base;
  };
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (!digit(c)) return std::nullopt;
  std::string digits(t);
  errno = 0;
  char* end = nullptr;
  unsigned long long mag = std::strtoull(digits.c_str(), &end, base);
  if (errno == ERANGE || end != digits.c_str() + digits.size()) return std::nullopt;
  constexpr unsigned long long maxPositive = std::numeric_limits<std::int64_t>::max();
  if (mag > maxPositive + (negative ? 1 : 0)) return std::nullopt;
  if (negative)
    return mag == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(mag);
  return static_cast<std::int64_t>(mag);
}

std::string digitsOf(std::uint64_t v, unsigned base, bool upper) {
  const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), d[v % base]);
    v /= base;
  } while (v != 0);
  return s;
}

void checkInteger(std::string_view text) {
  auto got = text::parsePrefixedInteger(text);
  auto want = reference(text);
  FUZZ_CHECK(got == want);
}

// v written in every accepted form reads back as v.
void checkForms(std::int64_t v, std::uint8_t style) {
  bool negative = v < 0;
  std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string sign = negative ? "-" : (style & 1) ? "+" : "";
  std::string zeros((style >> 1) & 3, '0');
  bool upper = style & 8;
  const std::string forms[] = {
      sign + digitsOf(mag, 10, upper),
      sign + (upper ? "0X" : "0x") + zeros + digitsOf(mag, 16, upper),
      sign + (upper ? "0O" : "0o") + zeros + digitsOf(mag, 8, upper),
      sign + (upper ? "0B" : "0b") + zeros + digitsOf(mag, 2, upper),
      sign + "0" + zeros + digitsOf(mag, 8, upper),
  };
  for (const auto& form : forms) {
    FUZZ_CHECK(text::parsePrefixedInteger(form) == v);
  }
}

constexpr std::string_view optionNames[] = {"list", "off", "repl", "port", "send", "baud", "listen", "pause"};
constexpr std::string_view truths[] = {"1", "t", "T", "true",  "TRUE",  "True",
                                       "0", "f", "F", "false", "FALSE", "False"};
constexpr std::string_view notTruths[] = {"", "yes", "2", "tRUE", " true", "ложь"};

// One more argument (or two) from the option table, with its effect on the
// options a reader expects; the outcome once the step decides it.
std::optional<parsed::outcome> addStep(fuzz::reader& in, std::vector<std::string>& args,
                                       quorvel::options& want) {
  std::uint8_t pick = in.byte();
  std::string dash = (pick & 0x80) ? "--" : "-";
  std::size_t which = pick % 11;
  if (which >= 8) {
    if (which == 8) args.push_back("--");                                    // ends the options
    else if (which == 9) args.push_back("COM" + std::to_string(in.byte()));  // a bare word
    else args.push_back(in.byte() & 1 ? "-h" : "--help");                    // help
    return which == 10 ? parsed::help : which == 9 ? parsed::failed : parsed::run;
  }
  std::string_view name = optionNames[which];
  std::uint8_t form = in.byte();
  if (which < 3) {  // a switch
    bool value = true;
    if (form % 3 == 0) {
      args.push_back(dash + std::string(name));
    } else if (form % 3 == 1) {
      auto t = truths[(form >> 2) % std::size(truths)];
      args.push_back(dash + std::string(name) + "=" + std::string(t));
      value = (form >> 2) % std::size(truths) < 6;
    } else {
      args.push_back(dash + std::string(name) + "=" +
                     std::string(notTruths[(form >> 2) % std::size(notTruths)]));
      return parsed::failed;
    }
    (which == 0 ? want.list : which == 1 ? want.off : want.repl) = value;
    return std::nullopt;
  }
  std::string value = in.text(12);
  if (form & 1) {
    args.push_back(dash + std::string(name) + "=" + value);
  } else if (form & 2) {  // the value is missing: the option is the last argument
    args.push_back(dash + std::string(name));
    return parsed::failed;
  } else {
    args.push_back(dash + std::string(name));
    args.push_back(value);
  }
  if (which == 3) {
    want.port = value;
  } else if (which == 4) {
    want.send = value;
  } else {
    auto n = text::parsePrefixedInteger(value);
    if (!n) return parsed::failed;
    // A port's speed is 32 bits.
    if (which == 5 && (*n < 0 || *n > 0xFFFFFFFF)) return parsed::failed;
    (which == 5 ? want.baud : which == 6 ? want.listen : want.pause) = *n;
  }
  return std::nullopt;
}

// A command line from the option table, with what it must give.
void checkModel(fuzz::reader& in) {
  std::vector<std::string> args;
  quorvel::options want;
  std::optional<parsed::outcome> outcome;  // set once the outcome is known
  std::size_t steps = in.byte() % 8;
  for (std::size_t s = 0; s < steps && !outcome; ++s) outcome = addStep(in, args, want);
  // The options end at "--", and nothing may follow it.
  if (outcome == parsed::run && (in.byte() & 1)) {
    args.push_back(in.text(8));
    outcome = parsed::failed;
  }
  if (!outcome) outcome = parsed::run;

  parsed p = parseOptions("quorvel", args);
  FUZZ_CHECK(p.what == *outcome);
  if (p.what != parsed::run) return;
  FUZZ_CHECK(p.opts.list == want.list);
  FUZZ_CHECK(p.opts.off == want.off);
  FUZZ_CHECK(p.opts.repl == want.repl);
  FUZZ_CHECK(p.opts.port == want.port);
  FUZZ_CHECK(p.opts.send == want.send);
  FUZZ_CHECK(p.opts.baud == want.baud);
  FUZZ_CHECK(p.opts.listen == want.listen);
  FUZZ_CHECK(p.opts.pause == want.pause);
}

// Any argument list: the message fits the outcome.
void checkAnyArgs(const std::vector<std::string>& args) {
  parsed p = parseOptions("quorvel", args);
  const std::string listingHead = "Запуск: quorvel";
  switch (p.what) {
    case parsed::run: FUZZ_CHECK(p.message.empty()); break;
    case parsed::help: FUZZ_CHECK(p.message.starts_with(listingHead)); break;
    case parsed::failed: {
      // The problem comes first (an argument holding a line feed spreads it
      // over more than one line), then the listing.
      auto at = p.message.rfind("\n" + listingHead);
      FUZZ_CHECK(at != std::string::npos && at > 0);
      break;
    }
  }
  if (p.what != parsed::run)
    for (auto name : optionNames) FUZZ_CHECK(p.message.find("-" + std::string(name)) != std::string::npos);
  // A bare word in front: a failure that names it and the option it needs.
  std::vector<std::string> behind = {"COM7"};
  behind.insert(behind.end(), args.begin(), args.end());
  parsed q = parseOptions("quorvel", behind);
  FUZZ_CHECK(q.what == parsed::failed);
  FUZZ_CHECK(q.message.starts_with("\"COM7\" — это не параметр. Порт указывают так: -port COM7\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  checkInteger(text);

  fuzz::reader in(data, size);
  auto value = static_cast<std::int64_t>(in.u64());
  checkForms(value, in.byte());
  checkModel(in);

  // The whole input as an argument list, split at NUL bytes.
  std::vector<std::string> args;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      args.push_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  checkAnyArgs(args);
  return 0;
}
