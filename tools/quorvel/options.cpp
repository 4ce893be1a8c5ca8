#include "options.h"

#include <array>
#include <optional>

#include "format.h"
#include "text.h"

namespace quorvel {

using console::format;

namespace {

enum class kind { flag, text, number };

struct option {
  std::string_view name;
  kind k;
  std::string_view usage;
  std::optional<std::int64_t> byDefault;  // shown in the listing
};

// In the listing's order: by name, as a reader scans for one.
constexpr std::array<option, 8> table{{
    {"baud", kind::number, "скорость порта", defaultBaud},
    {"list", kind::flag, "показать последовательные порты и выйти", {}},
    {"listen", kind::number, "сколько секунд слушать порт перед перебором", defaultListen},
    {"off", kind::flag, "искать только команду выключения", {}},
    {"pause", kind::number, "пауза между командами, миллисекунды", defaultPause},
    {"port", kind::text, "порт (например COM4); по умолчанию — найденный сам", {}},
    {"repl", kind::flag, "ручной ввод: вы пишете команды, программа их шлёт", {}},
    {"send", kind::text, "отправить одну команду и слушать ответ, например -send \"R\\n\"", {}},
}};

std::string usage(std::string_view prog) {
  std::string out = format("Запуск: %s [параметры]\n", prog);
  for (const auto& o : table) {
    out += format("  -%s", o.name);
    if (o.k == kind::text) out += " текст";
    if (o.k == kind::number) out += " число";
    out += format("\n    \t%s", o.usage);
    if (o.byDefault) out += format(" (по умолчанию %d)", *o.byDefault);
    out += '\n';
  }
  return out;
}

// The largest speed a port's settings hold: 32 bits, on Windows and POSIX.
constexpr std::int64_t maxBaud = 0xFFFFFFFF;

// The parsing failure for an argument that is not an option. A port name
// typed on its own gets the option it needs.
std::string bareArgument(std::string_view a) {
  const std::string lower = text::lowerAscii(a);
  const bool portLike = lower.starts_with("com") || lower.starts_with("/dev/") || lower.starts_with("tty");
  if (portLike) return format("%q — это не параметр. Порт указывают так: -port %s", a, a);
  return format("%q — это не параметр: параметры начинаются с минуса, например -port COM5", a);
}

bool parseBool(std::string_view v, bool& out) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"})
    if (v == t) return out = true, true;
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"})
    if (v == f) return out = false, true;
  return false;
}

void assign(options& o, std::string_view name, bool b, std::string_view text, std::int64_t n) {
  if (name == "list") o.list = b;
  else if (name == "off") o.off = b;
  else if (name == "repl") o.repl = b;
  else if (name == "port") o.port = text;
  else if (name == "send") o.send = text;
  else if (name == "baud") o.baud = n;
  else if (name == "listen") o.listen = n;
  else if (name == "pause") o.pause = n;
}

}  // namespace

parsed parseOptions(std::string_view prog, std::span<const std::string> args) {
  parsed r;
  auto fail = [&](std::string problem) {
    r.what = parsed::failed;
    r.message = problem + "\n" + usage(prog);
    return r;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // The program takes nothing but options: a bare word (a port typed
    // without -port) would otherwise be dropped and another port swept.
    if (a.size() < 2 || a[0] != '-') return fail(bareArgument(a));
    std::size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) {
      // A lone "--" ends the options; nothing may follow it.
      if (i + 1 < args.size()) return fail(bareArgument(args[i + 1]));
      break;
    }
    std::string_view body = a.substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=')
      return fail(format("неверная запись параметра: %s", a));
    std::string_view name = body, value;
    bool hasValue = false;
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    const option* o = nullptr;
    for (const auto& t : table)
      if (t.name == name) o = &t;
    if (!o) {
      if (name == "h" || name == "help") {
        r.what = parsed::help;
        r.message = usage(prog);
        return r;
      }
      return fail(format("такого параметра нет: -%s", name));
    }
    if (o->k == kind::flag) {
      bool b = true;
      if (hasValue && !parseBool(value, b))
        return fail(format("неверное значение %q для -%s: нужно true или false", value, name));
      assign(r.opts, name, b, {}, 0);
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail(format("параметру -%s не хватает значения", name));
      value = args[++i];
    }
    std::optional<std::int64_t> n = 0;
    if (o->k == kind::number && !(n = text::parsePrefixedInteger(value)))
      return fail(format("неверное значение %q для -%s: нужно целое число", value, name));
    // A speed the port's settings can't hold would reach the line cut to
    // its low 32 bits while the log shows it as typed.
    if (name == "baud" && (*n < 0 || *n > maxBaud))
      return fail(format("неверное значение %q для -baud: нужно целое число от 0 до %d", value, maxBaud));
    assign(r.opts, name, false, value, *n);
  }
  return r;
}

}  // namespace quorvel
