/*
 * Builds the file name a kept log gets and reads any log's file name back into its role and stamp.
 * keptName puts the stamp (or " прежний") and, from the second attempt, a number before the
 * extension. readLogName lower-cases the name and peels off renames, copy marks and taken-name
 * numbers. It then matches "quorvel", "quorvel прежний" or "quorvel " followed by a stamp that
 * stampIn checks. nameStamp is readLogName's stamp alone.
 */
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
  // Zeros are added only when the digits are fewer than the width: 7 at width 2 gives "07", while
  // 2026 at width 4 gets none.
  for (int pad = width - static_cast<int>(end - buf); pad > 0; --pad) out += '0';
  out.append(buf, end);
}

}  // namespace

std::string keptName(std::string_view name, const std::optional<wallTime>& when, int attempt) {
  auto dot = name.rfind('.');
  auto slash = name.find_last_of("/\\");
  // A dot before the last separator belongs to a folder, so such a name counts as having no
  // extension and the stamp goes at its end.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) dot = name.size();
  std::string out(name.substr(0, dot));
  if (when) {
    const int parts[6] = {when->year, when->month, when->day, when->hour, when->minute, when->second};
    // Dashes instead of colons keep the name free of characters Windows forbids: 2026-12-15
    // 13:55:02 gives "quorvel 2026-12-15 13-55-02.log".
    const char* seps[6] = {" ", "-", "-", " ", "-", "-"};
    for (int i = 0; i < 6; ++i) {
      out += seps[i];
      appendPadded(out, parts[i], i == 0 ? 4 : 2);
    }
  } else {
    out += " прежний";
  }
  // The first attempt gets no number; attempt 3 adds " (3)".
  if (attempt > 1) {
    out += " (";
    appendPadded(out, attempt, 1);
    out += ')';
  }
  out += name.substr(dot);
  return out;
}

namespace {

// "YYYY-MM-DD HH-MM-SS" as seconds read as if UTC, when it is a real time.
std::optional<std::int64_t> stampIn(std::string_view t) {
  if (t.size() != 19) return std::nullopt;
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
  // ok() rejects impossible dates such as February 30; a second of 60 is let through.
  if (!ymd.ok() || v[3] > 23 || v[4] > 59 || v[5] > 60) return std::nullopt;
  // For example, "1970-01-02 00-00-01" gives 86400 + 1 = 86401.
  return sys_days(ymd).time_since_epoch().count() * 86400LL + v[3] * 3600LL + v[4] * 60LL + v[5];
}

bool cutSuffix(std::string& s, std::string_view tail) {
  if (!s.ends_with(tail)) return false;
  s.resize(s.size() - tail.size());
  return true;
}

bool cutPrefix(std::string& s, std::string_view head) {
  if (!s.starts_with(head)) return false;
  s.erase(0, head.size());
  return true;
}

// " (12)" or "(12)" at the end: a name that was taken.
bool cutNumber(std::string& s) {
  if (!s.ends_with(')')) return false;
  auto open = s.rfind('(');
  // At least one character must lie between the parentheses, so "()" is not read as a number.
  if (open == std::string::npos || open + 2 >= s.size()) return false;
  for (std::size_t i = open + 1; i + 1 < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  s.resize(open);
  while (s.ends_with(' ')) s.pop_back();
  return true;
}

}  // namespace

logName readLogName(std::string_view path) {
  auto cut = path.find_last_of("/\\:");
  std::string name = text::lowerAscii(cut == std::string_view::npos ? path : path.substr(cut + 1));
  for (char& c : name)
    if (c == '_') c = ' ';
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  // Trailing dots and blanks are stripped first, so "quorvel.log." still matches; ".log.txt" is
  // tried before ".txt".
  if (!cutSuffix(name, ".log.txt") && !cutSuffix(name, ".log") && !cutSuffix(name, ".txt")) return {};
  // What a copy beside itself gets, in a Russian and an English Windows,
  // as the lower-casing above leaves the Russian word.
  constexpr std::string_view copyTails[] = {" - копия", " - Копия", " - КОПИЯ", " - copy", "-копия", "-copy"};
  constexpr std::string_view copyHeads[] = {"копия ", "Копия ", "КОПИЯ ", "copy of "};
  bool copied = false;
  // The loop repeats while a number or copy tail was cut, so stacked renames like "quorvel (1) -
  // copy (2)" unwind in any order.
  for (bool more = true; more;) {
    more = cutNumber(name);
    for (auto t : copyTails)
      if (cutSuffix(name, t)) more = copied = true;
    while (name.ends_with(' ')) name.pop_back();
  }
  for (auto h : copyHeads)
    if (cutPrefix(name, h)) copied = true;
  // A copy made by hand of the live log is read as other, because it may hold any older run.
  if (name == "quorvel") return copied ? logName{} : logName{logName::live, std::nullopt};
  if (!cutPrefix(name, "quorvel ")) return {};
  if (name == "прежний") return {logName::kept, std::nullopt};
  auto stamp = stampIn(name);
  if (!stamp) return {};
  return {logName::kept, stamp};
}

std::optional<std::int64_t> nameStamp(std::string_view path) { return readLogName(path).stamp; }

}  // namespace logbook
