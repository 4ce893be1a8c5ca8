// The simulated lamp board's line. One thread owns the pty's master side: it
// watches whether anyone holds the slave (the master reports a hang-up while
// nobody does), hands what arrives to the dialect's firmware (lamp.h), and
// writes the greeting, the firmware's replies and whatever send() queued.
// It moves bytes and time only; what the bytes mean is the firmware's.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "board_impl.h"
#include "termios2_linux.h"

namespace lampsim {

namespace {

// While nobody holds the port, the master reports a hang-up on every poll, so
// the board looks again at this pace instead of spinning.
constexpr auto idleLook = std::chrono::milliseconds(8);

}  // namespace

// Until the board is unplugged or destroyed: hand over what send() queued,
// write what is due, wait for bytes, a wake-up or the next due time, and
// read. While nobody holds the port only its opening is watched for.
void Board::impl::loop() {
  for (;;) {
    if (!takeOutbox()) return;
    auto now = Clock::now();
    queueDue(now);
    flush();

    pollfd fds[2] = {{wake, POLLIN, 0}, {master, 0, 0}};
    // While the slave is closed the master reports a hang-up whatever it is
    // asked, so it is only looked at after the pause below.
    nfds_t count = 1;
    if (open) {
      fds[1].events = POLLIN;
      if (!pending.empty()) fds[1].events |= POLLOUT;
      count = 2;
    }
    int r = ::poll(fds, count, timeoutFrom(now));
    if (r < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      std::uint64_t v;
      [[maybe_unused]] auto n = ::read(wake, &v, sizeof v);
    }

    if (!open) {
      pollfd m{master, 0, 0};
      if (::poll(&m, 1, 0) >= 0 && !(m.revents & POLLHUP)) setOpen(true);
      continue;
    }
    bool alive = true;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) alive = drain();
    if (fds[1].revents & POLLHUP) alive = false;
    if (!alive) setOpen(false);
  }
}

// Moves what send() queued to the bytes to write; false once the board is gone.
bool Board::impl::takeOutbox() {
  std::lock_guard lock(mu);
  if (gone) return false;
  pending.insert(pending.end(), outbox.begin(), outbox.end());
  outbox.clear();
  return true;
}

// The greeting and the replies whose time has come join the bytes to write.
void Board::impl::queueDue(Clock::time_point now) {
  if (greetAt && *greetAt <= now) {
    pending.insert(pending.end(), cfg.greeting.begin(), cfg.greeting.end());
    greetAt.reset();
  }
  while (!answers.empty() && answers.front().first <= now) {
    auto& a = answers.front().second;
    pending.insert(pending.end(), a.begin(), a.end());
    answers.pop_front();
  }
}

// How long the poll may wait: until the next greeting or reply is due, or a
// short look while the port is closed or bytes wait to be written; else for
// ever (a wake-up or the line ends it).
int Board::impl::timeoutFrom(Clock::time_point now) const {
  int timeout = -1;
  auto soonest = [&](Clock::time_point t) {
    int ms = timing::pollMillis(t, now);
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  };
  if (greetAt) soonest(*greetAt);
  if (!answers.empty()) soonest(answers.front().first);
  if (!open || !pending.empty()) soonest(now + idleLook);
  return timeout;
}

// An open starts the board afresh: no half line, no replies still due, the
// greeting scheduled again.
void Board::impl::setOpen(bool now) {
  open = now;
  fw.line.clear();
  answers.clear();
  greetAt.reset();
  if (now && !cfg.greeting.empty()) greetAt = Clock::now() + cfg.greetAfter;
  {
    std::lock_guard lock(mu);
    if (gone) return;
    isOpen = now;
    if (now) {
      everOpened = true;
      ++opens;
    }
  }
  cv.notify_all();
  if (owner.onPort) owner.onPort(now);
}

// One chunk through the firmware. The received bytes and the changes they
// cause become visible together, so a waiter for n bytes sees their effect.
void Board::impl::take(const std::uint8_t* p, std::size_t n) {
  heard h = hear(cfg.kind, fw, std::span(p, n), heardBytes);
  // The master side reports the settings its slave was given.
  const std::uint32_t nowSpeed = serial::currentSpeed(master).value_or(0);
  fw = std::move(h.after);
  heardBytes += n;
  for (auto& reply : h.replies) answers.emplace_back(Clock::now() + cfg.answerDelay, std::move(reply));
  {
    std::lock_guard lock(mu);
    received.insert(received.end(), p, p + n);
    changes.insert(changes.end(), h.changes.begin(), h.changes.end());
    state = fw.now;
    speed = nowSpeed;
  }
  cv.notify_all();
  if (owner.onReceive) owner.onReceive(Bytes(p, p + n));
  if (owner.onChange)
    for (const auto& c : h.changes) owner.onChange(c);
}

// Reads until the master has nothing more; false once the slave is gone.
bool Board::impl::drain() {
  std::uint8_t buf[4096];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      take(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // EIO: nobody holds the slave any more
  }
}

void Board::impl::flush() {
  while (!pending.empty()) {
    ssize_t n = ::write(master, pending.data(), pending.size());
    if (n > 0) {
      pending.erase(pending.begin(), pending.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) pending.clear();  // the line is gone
    return;
  }
}

}  // namespace lampsim
