#include "logname.h"

#include <charconv>
#include <chrono>

#include "text.h"

namespace logbook {

namespace {

// A number as %0Nd writes it.
void appendPadded(std::string& out, int v, int width) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  for (int pad = width - static_cast<int>(end - buf); pad > 0; --pad) out += '0';
  out.append(buf, end);
}

}  // namespace

std::string keptName(std::string_view name, const std::optional<wallTime>& when, int attempt) {
  auto dot = name.rfind('.');
  auto slash = name.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) dot = name.size();
  std::string out(name.substr(0, dot));
  if (when) {
    const int parts[6] = {when->year, when->month, when->day, when->hour, when->minute, when->second};
    const char* seps[6] = {" ", "-", "-", " ", "-", "-"};
    for (int i = 0; i < 6; ++i) {
      out += seps[i];
      appendPadded(out, parts[i], i == 0 ? 4 : 2);
    }
  } else {
    out += " прежний";
  }
  if (attempt > 1) {
    out += " (";
    appendPadded(out, attempt, 1);
    out += ')';
  }
  out += name.substr(dot);
  return out;
}

std::optional<std::int64_t> nameStamp(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  constexpr std::string_view head = "quorvel ";
  // "quorvel " then "YYYY-MM-DD HH-MM-SS", then ".log" or " (N).log".
  if (!name.starts_with(head) || name.size() < head.size() + 19) return std::nullopt;
  std::string_view t = name.substr(head.size(), 19);
  std::string_view rest = name.substr(head.size() + 19);
  if (!text::lowerAscii(rest).ends_with(".log")) return std::nullopt;
  rest.remove_suffix(4);
  if (!rest.empty() && !(rest.starts_with(" (") && rest.ends_with(')'))) return std::nullopt;
  int v[6];
  constexpr std::size_t at[6] = {0, 5, 8, 11, 14, 17}, len[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    v[i] = 0;
    for (std::size_t k = 0; k < len[i]; ++k) {
      char c = t[at[i] + k];
      if (c < '0' || c > '9') return std::nullopt;
      v[i] = v[i] * 10 + (c - '0');
    }
  }
  if (t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != '-' || t[16] != '-') return std::nullopt;
  using namespace std::chrono;
  year_month_day ymd{year(v[0]), month(static_cast<unsigned>(v[1])), day(static_cast<unsigned>(v[2]))};
  if (!ymd.ok() || v[3] > 23 || v[4] > 59 || v[5] > 60) return std::nullopt;
  return sys_days(ymd).time_since_epoch().count() * 86400LL + v[3] * 3600LL + v[4] * 60LL + v[5];
}

}  // namespace logbook
