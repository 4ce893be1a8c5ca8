// The one place where windows and pauses are computed: a monotonic clock,
// sleeping, and the conversion of user-typed counts into durations.
#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <limits>
#include <thread>

namespace timing {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Sleeps for d; zero or negative returns at once.
inline void sleep(Millis d) {
  if (d > Millis::zero()) std::this_thread::sleep_for(d);
}

// A count of units typed by the user, as milliseconds. Saturates instead of
// overflowing, so "-listen 9223372036854775807" means "a very long time",
// never a negative window.
inline Millis scaled(std::int64_t count, std::int64_t msPerUnit) {
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  if (count > 0 && count > hi / msPerUnit) return Millis(hi);
  if (count < 0 && count < lo / msPerUnit) return Millis(lo);
  return Millis(count * msPerUnit);
}

inline Millis seconds(std::int64_t s) { return scaled(s, 1000); }
inline Millis millis(std::int64_t ms) { return Millis(ms); }

// now + window without overflowing the clock's representation.
inline Clock::time_point deadline(Millis window) {
  auto now = Clock::now();
  auto room = std::chrono::duration_cast<Millis>(Clock::time_point::max() - now);
  return window >= room ? Clock::time_point::max() : now + window;
}

// A wait in whole milliseconds, as poll() and the Windows read time-outs take
// it: rounded up, so the last wait before a deadline never ends just short
// of it and turns into a string of zero-length waits; 0 for none or less, at
// most INT_MAX.
inline int waitMillis(std::chrono::nanoseconds left) {
  if (left <= std::chrono::nanoseconds::zero()) return 0;
  auto ms = std::chrono::ceil<Millis>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// The wait from now until t, the same way.
inline int pollMillis(Clock::time_point t, Clock::time_point now = Clock::now()) {
  if (t <= now) return 0;
  return waitMillis(t - now);
}

}  // namespace timing
