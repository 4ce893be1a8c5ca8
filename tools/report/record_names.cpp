/*
 * Small helpers that put a run's record into words and numbers for the summary and the tables.
 * They cover which endings count as runs, fixed keys and Russian names for each enum, a UTC time
 * stamp, and verdict words cut to a bounded size. Each function reads only its arguments, so they
 * may be called in any order.
 */
#include "record_names.h"

#include <chrono>

#include "format.h"

namespace report {

// Three endings are files that are no run; every other ending counts.
bool isRun(ending e) { return e != ending::notALog && e != ending::unreadable && e != ending::empty; }

// The greeting's extra bytes plus each answer's.
std::int64_t bytesBeyond(const record& r) {
  std::int64_t n = r.greetingMore;
  for (const auto& a : r.answers) n += a.more;
  return n;
}

std::string baudText(const std::optional<std::int64_t>& baud) {
  // The leading space lets callers append this straight after a verdict.
  return baud ? console::format(" на %d бод", *baud) : "";
}

std::string timeText(std::int64_t seconds) {
  using namespace std::chrono;
  // Flooring to days keeps the clock part within one day even before 1970: 86399 gives day 0 and
  // 23:59:59.
  sys_seconds t{std::chrono::seconds(seconds)};
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss<std::chrono::seconds> hms{t - day};
  int year = static_cast<int>(ymd.year());
  // Only four-digit years fit the fixed template; any other year goes through the general format
  // below.
  if (year >= 0 && year <= 9999) {
    // Two of these for every file in the tables: digits put in place, not
    // a format parsed each time.
    std::string out = "0000-00-00 00:00:00";
    // Writes the last width digits of value from the right, zero-padded: put(5, 3, 2) puts "03" at
    // offsets 5 and 6.
    auto put = [&](std::size_t at, unsigned value, int width) {
      for (int k = width - 1; k >= 0; --k, value /= 10) out[at + k] = static_cast<char>('0' + value % 10);
    };
    put(0, static_cast<unsigned>(year), 4);
    put(5, static_cast<unsigned>(ymd.month()), 2);
    put(8, static_cast<unsigned>(ymd.day()), 2);
    put(11, static_cast<unsigned>(hms.hours().count()), 2);
    put(14, static_cast<unsigned>(hms.minutes().count()), 2);
    put(17, static_cast<unsigned>(hms.seconds().count()), 2);
    return out;
  }
  return console::format("%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(ymd.year()),
                         static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                         hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

std::string_view endingKey(ending e) {
  switch (e) {
    case ending::sweep: return "sweep";
    case ending::offSweep: return "offSweep";
    case ending::send: return "send";
    case ending::manual: return "manual";
    case ending::listOnly: return "listOnly";
    case ending::openFailed: return "openFailed";
    case ending::noPort: return "noPort";
    case ending::cutOff: return "cutOff";
    case ending::incomplete: return "incomplete";
    case ending::notALog: return "notALog";
    case ending::unreadable: return "unreadable";
    case ending::empty: return "empty";
  }
  // Reached only for a value outside the enumerators; the same holds for the empty returns of the
  // functions below.
  return "";
}

std::string_view endingName(ending e) {
  switch (e) {
    case ending::sweep: return "перебор";
    case ending::offSweep: return "поиск выключения";
    case ending::send: return "одна команда (-send)";
    case ending::manual: return "ручной режим (-repl)";
    case ending::listOnly: return "только список портов";
    case ending::openFailed: return "порт не открылся";
    case ending::noPort: return "портов нет";
    case ending::cutOff: return "оборван";
    case ending::incomplete: return "журнал неполный";
    case ending::notALog: return "не лог quorvel";
    case ending::unreadable: return "не читается";
    case ending::empty: return "пустой файл";
  }
  return "";
}

std::string_view stageName(stage s) {
  switch (s) {
    case stage::ports: return "список портов";
    case stage::open: return "открытие порта";
    case stage::send: return "одна команда";
    case stage::manual: return "ручной режим";
    case stage::sweep: return "перебор";
    case stage::offSweep: return "поиск выключения";
  }
  return "";
}

std::string_view kindName(const verdictFound& v) {
  switch (v.what) {
    case verdictFound::row: return "номер";
    case verdictFound::ownWords: return "своими словами";
    case verdictFound::nothing: return "ничего не поменялось";
  }
  return "";
}

std::string_view noVerdictKey(unrecorded u) {
  switch (u) {
    case unrecorded::no: return "";
    case unrecorded::noAnswer: return "noAnswer";
    case unrecorded::rowNotSent: return "rowNotSent";
    case unrecorded::nothingSent: return "nothingSent";
    case unrecorded::notCounted: return "notCounted";
  }
  return "";
}

std::string noVerdictText(const record& r) {
  switch (r.noVerdict) {
    case unrecorded::no: return "";
    case unrecorded::noAnswer: return "на вопрос никто не ответил (ввод закончился)";
    case unrecorded::rowNotSent:
      return console::format("назван номер %d, но эта команда не ушла в порт", r.noVerdictRow);
    case unrecorded::nothingSent: return "ни одна команда не ушла в порт, вопроса не было";
    case unrecorded::notCounted:
      // The total is sent plus not sent: 3 not sent with 5 sent reads "3 из 8".
      return console::format("«ничего не поменялось» не засчитано: %d из %d команд не ушли в порт", r.notSent,
                             r.sent + r.notSent);
  }
  return "";
}

verdictFound kept(const verdictFound& v) {
  verdictFound out = v;
  if (out.words.size() > wordsKept) {
    std::size_t cut = wordsKept;
    while (cut > 0 && (static_cast<unsigned char>(out.words[cut]) & 0xC0) == 0x80) --cut;
    out.words.resize(cut);
    out.words += "…";
  }
  return out;
}

}  // namespace report
