// The board's inner state, shared by its two halves: board.cpp makes the
// pseudo-terminal and answers the accessors, board_loop.cpp is the thread that
// plays the line. Private to the board.
#pragma once

#include <deque>
#include <utility>

#include "board.h"
#include "timing.h"

namespace lampsim {

struct Board::impl {
  using Clock = timing::Clock;

  explicit impl(Board& b) : owner(b) {}

  Board& owner;  // for its callbacks
  config cfg;
  std::string path;
  int master = -1;
  int wake = -1;  // eventfd: send(), unplug() and the destructor wake the loop
  std::thread thread;

  // Shared with the accessors, under mu.
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  Bytes received;
  Bytes firmwareInput;
  std::vector<change> changes;
  lamp state = lamp::off;
  std::uint32_t speed = 0;
  bool isOpen = false;
  bool everOpened = false;
  bool gone = false;  // unplugged or stopping
  std::size_t opens = 0;
  std::size_t misheard = 0;
  Bytes outbox;  // from send(), not yet handed to the loop

  // The loop's own.
  bool open = false;
  firmware fw;
  std::size_t heardBytes = 0;
  std::optional<Clock::time_point> greetAt;
  std::optional<Clock::time_point> bootUntil;  // config::resetOnOpen: the firmware hears nothing before
  std::deque<std::pair<Clock::time_point, Bytes>> answers;   // in order of due time
  std::deque<std::pair<Clock::time_point, change>> lampDue;  // changes not yet shown, in order
  Bytes pending;                                             // to be written to the master
  bool misheardThisOpen = false;
  bool deaf = false;                         // config::deafAfter reached: the line is no longer read
  std::optional<Clock::time_point> floodAt;  // the next piece of chatter
  std::size_t floodCount = 0;                // chatter lines so far, numbered in the text

  void poke() const {
    if (wake < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
  }

  void loop();
  bool takeOutbox();
  void queueDue(Clock::time_point now);
  int timeoutFrom(Clock::time_point now) const;
  void setOpen(bool now);
  void reboot(Clock::time_point now);
  void take(const std::uint8_t* p, std::size_t n);
  void show(const std::vector<change>& shown);
  Bytes spoken(Bytes bytes) const;
  void queueFlood(Clock::time_point now);
  void pullSelf();
  bool drain();
  void flush();
};

}  // namespace lampsim
