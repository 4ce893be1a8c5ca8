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
#include "board_uart.h"
#include "termios2_linux.h"

namespace lampsim {

namespace {

// While nobody holds the port, the master reports a hang-up on every poll, so
// the board looks again at this pace instead of spinning.
constexpr auto idleLook = std::chrono::milliseconds(8);

// The flood's pace: a piece of chatter every 20 ms; and how much of it may
// wait unwritten while the port's holder reads nothing (more is dropped, as
// a board's small buffer would).
constexpr auto floodStep = std::chrono::milliseconds(20);
constexpr std::size_t floodBacklog = 65536;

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
      // A deaf board leaves what arrives where it is; a hang-up still shows.
      if (deaf) fds[1].events &= ~POLLIN;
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
    if (!deaf && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) alive = drain();
    if (cfg.unplugAfter && heardBytes >= *cfg.unplugAfter) {
      pullSelf();
      return;
    }
    if (fds[1].revents & POLLHUP) alive = false;
    if (!alive) setOpen(false);
  }
}

// Moves what send() queued to the bytes to write; false once the board is gone.
bool Board::impl::takeOutbox() {
  std::lock_guard lock(mu);
  if (gone) return false;
  Bytes said = spoken(std::move(outbox));
  pending.insert(pending.end(), said.begin(), said.end());
  outbox.clear();
  return true;
}

// What the port reads when the board says these bytes, all in one burst:
// themselves at the board's speed, at any other what the port's UART makes
// of them at the speed its holder set (the master side reports it).
Bytes Board::impl::spoken(Bytes bytes) const {
  if (cfg.baud == 0) return bytes;
  const std::uint32_t portSpeed = serial::currentSpeed(master).value_or(0);
  if (portSpeed == cfg.baud) return bytes;
  return resample(bytes, cfg.baud, portSpeed).bytes;
}

// The lamp's changes become visible: the state, the list, onChange.
void Board::impl::show(const std::vector<change>& shown) {
  if (shown.empty()) return;
  {
    std::lock_guard lock(mu);
    changes.insert(changes.end(), shown.begin(), shown.end());
    state = shown.back().state;
  }
  cv.notify_all();
  if (owner.onChange)
    for (const auto& c : shown) owner.onChange(c);
}

// The next pieces of chatter, numbered lines of 32 bytes, while the port is
// held and the backlog allows.
void Board::impl::queueFlood(Clock::time_point now) {
  if (!floodAt || *floodAt > now) return;
  std::size_t piece = std::max<std::size_t>(1, cfg.floodRate * floodStep.count() / 1000);
  static const std::string pad(32, '.');
  Bytes chatter;
  while (chatter.size() < piece) {
    std::string line = "NOISE " + std::to_string(++floodCount) + " ";
    line += pad.substr(0, 30 - std::min<std::size_t>(30, line.size())) + "\r\n";
    chatter.insert(chatter.end(), line.begin(), line.end());
  }
  chatter.resize(piece);
  if (pending.size() < floodBacklog) {
    Bytes said = spoken(std::move(chatter));
    pending.insert(pending.end(), said.begin(), said.end());
  }
  floodAt = now + floodStep;
}

// The greeting and the replies whose time has come join the bytes to write.
void Board::impl::queueDue(Clock::time_point now) {
  if (greetAt && *greetAt <= now) {
    Bytes said = spoken(Bytes(cfg.greeting.begin(), cfg.greeting.end()));
    pending.insert(pending.end(), said.begin(), said.end());
    greetAt.reset();
  }
  while (!answers.empty() && answers.front().first <= now) {
    Bytes said = spoken(std::move(answers.front().second));
    pending.insert(pending.end(), said.begin(), said.end());
    answers.pop_front();
  }
  std::vector<change> shown;
  while (!lampDue.empty() && lampDue.front().first <= now) {
    shown.push_back(lampDue.front().second);
    lampDue.pop_front();
  }
  show(shown);
  queueFlood(now);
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
  if (!lampDue.empty()) soonest(lampDue.front().first);
  if (floodAt) soonest(*floodAt);
  if (!open || !pending.empty()) soonest(now + idleLook);
  return timeout;
}

// An open starts the board afresh: no half line, no replies still due, the
// greeting scheduled again, the chatter begun. A lamp change still due
// happens all the same (the lamp does not care who holds the port), unless
// the open resets the board.
void Board::impl::setOpen(bool now) {
  const auto at = Clock::now();
  open = now;
  fw.line.clear();
  answers.clear();
  greetAt.reset();
  bootUntil.reset();
  floodAt.reset();
  misheardThisOpen = false;
  const bool resets = now && cfg.resetOnOpen;
  if (now && !cfg.greeting.empty()) greetAt = at + (resets ? cfg.bootTime : cfg.greetAfter);
  if (now && cfg.floodRate > 0) floodAt = at;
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
  if (resets) reboot(at);
}

// DTR has risen: the board starts from nothing, its lamp dark, and its
// firmware runs once it has booted.
void Board::impl::reboot(Clock::time_point now) {
  fw = firmware{};
  lampDue.clear();
  bootUntil = now + cfg.bootTime;
  lamp shown;
  {
    std::lock_guard lock(mu);
    shown = state;
  }
  if (shown != lamp::off) show({{lamp::off, heardBytes}});
}

// One chunk through the firmware. Without a lamp delay the received bytes
// and the changes they cause become visible together, so a waiter for n
// bytes sees their effect; with one, the changes come when they are due.
// Bytes at a speed the board does not understand reach the firmware as its
// UART reads them (the chunk taken for one burst); a change they happen to
// cause counts all of the chunk's bytes. While the board boots they reach
// no firmware. The echo, if any, goes back first, as the line carries it.
void Board::impl::take(const std::uint8_t* p, std::size_t n) {
  // The master side reports the settings its slave was given.
  const std::uint32_t nowSpeed = serial::currentSpeed(master).value_or(0);
  const bool heardRight = cfg.baud == 0 || nowSpeed == cfg.baud;
  const bool booting = bootUntil && Clock::now() < *bootUntil;
  if (cfg.echo) pending.insert(pending.end(), p, p + n);
  Bytes input;  // what the firmware gets
  if (!booting && heardRight) input.assign(p, p + n);
  else if (!booting) input = resample(std::span(p, n), nowSpeed, cfg.baud).bytes;
  heard h = hear(cfg.kind, fw, input, heardBytes, cfg.strict);
  if (!heardRight)
    for (auto& c : h.changes) c.afterBytes = heardBytes + n;
  fw = std::move(h.after);
  heardBytes += n;
  for (auto& reply : h.replies) answers.emplace_back(Clock::now() + cfg.answerDelay, std::move(reply));
  bool firstMisheard = !heardRight && !misheardThisOpen;
  if (!heardRight) misheardThisOpen = true;
  const bool later = cfg.lampDelay.count() > 0;
  if (later)
    for (const auto& c : h.changes) lampDue.emplace_back(Clock::now() + cfg.lampDelay, c);
  {
    std::lock_guard lock(mu);
    received.insert(received.end(), p, p + n);
    firmwareInput.insert(firmwareInput.end(), input.begin(), input.end());
    if (!heardRight) misheard += n;
    if (!later && !h.changes.empty()) {
      changes.insert(changes.end(), h.changes.begin(), h.changes.end());
      state = h.changes.back().state;
    }
    speed = nowSpeed;
  }
  if (cfg.deafAfter && heardBytes >= *cfg.deafAfter) deaf = true;
  cv.notify_all();
  if (owner.onReceive) owner.onReceive(Bytes(p, p + n));
  if (firstMisheard && owner.onMisheard) owner.onMisheard(nowSpeed);
  if (!later && owner.onChange)
    for (const auto& c : h.changes) owner.onChange(c);
}

// Reads until the master has nothing more (or the board goes deaf); false
// once the slave is gone.
bool Board::impl::drain() {
  std::uint8_t buf[4096];
  for (;;) {
    if (deaf) return true;
    std::size_t want = sizeof buf;
    if (cfg.deafAfter) want = std::min(want, *cfg.deafAfter - heardBytes);
    if (cfg.unplugAfter) {
      if (heardBytes >= *cfg.unplugAfter) return true;
      want = std::min(want, *cfg.unplugAfter - heardBytes);
    }
    ssize_t n = ::read(master, buf, want);
    if (n > 0) {
      take(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // EIO: nobody holds the slave any more
  }
}

// The adapter pulled from the board's own thread: the master closed, the
// board gone, as after unplug(), which then has only the thread to join.
void Board::impl::pullSelf() {
  {
    std::lock_guard lock(mu);
    gone = true;
    isOpen = false;
    ::close(master);
    master = -1;
  }
  cv.notify_all();
  if (owner.onPort) owner.onPort(false);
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
