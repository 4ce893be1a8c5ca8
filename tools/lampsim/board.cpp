// The simulated lamp board's line. One thread owns the pty's master side: it
// watches whether anyone holds the slave (the master reports a hang-up while
// nobody does), hands what arrives to the dialect's firmware (lamp.h), and
// writes the greeting, the firmware's replies and whatever send() queued.
// It moves bytes and time only; what the bytes mean is the firmware's.
#include "board.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <utility>

#include "termios2_linux.h"
#include "timing.h"

namespace lampsim {

namespace {

using Clock = timing::Clock;

// While nobody holds the port, the master reports a hang-up on every poll, so
// the board looks again at this pace instead of spinning.
constexpr auto idleLook = std::chrono::milliseconds(8);

}  // namespace

struct Board::impl {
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
  std::vector<change> changes;
  lamp state = lamp::off;
  std::uint32_t speed = 0;
  bool isOpen = false;
  bool everOpened = false;
  bool gone = false;  // unplugged or stopping
  std::size_t opens = 0;
  Bytes outbox;  // from send(), not yet handed to the loop

  // The loop's own.
  bool open = false;
  firmware fw;
  std::size_t heardBytes = 0;
  std::optional<Clock::time_point> greetAt;
  std::deque<std::pair<Clock::time_point, Bytes>> answers;  // in order of due time
  Bytes pending;                                            // to be written to the master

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
  void take(const std::uint8_t* p, std::size_t n);
  bool drain();
  void flush();
};

Board::Board(config c) : d_(std::make_unique<impl>(*this)) {
  d_->cfg = std::move(c);
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
  // Neither end may leak into the programs the tests start: a child holding
  // the master would keep the line alive after unplug().
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  termios t{};
  if (::tcgetattr(slave, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  const char* name = ::ttyname(slave);
  // Closing the slave makes the master report a hang-up until someone opens
  // the port: that is how the board notices quorvel coming and going.
  ::close(slave);
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!name || wake < 0) {
    ::close(master);
    if (wake >= 0) ::close(wake);
    return;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  d_->path = name;
  d_->master = master;
  d_->wake = wake;
  d_->thread = std::thread([this] { d_->loop(); });
}

Board::~Board() {
  unplug();
  if (d_->wake >= 0) ::close(d_->wake);
}

const std::string& Board::path() const { return d_->path; }

Bytes Board::received() const {
  std::lock_guard lock(d_->mu);
  return d_->received;
}

std::vector<change> Board::changes() const {
  std::lock_guard lock(d_->mu);
  return d_->changes;
}

lamp Board::state() const {
  std::lock_guard lock(d_->mu);
  return d_->state;
}

std::uint32_t Board::lineSpeed() const {
  std::lock_guard lock(d_->mu);
  return d_->speed;
}

bool Board::opened() const {
  std::lock_guard lock(d_->mu);
  return d_->everOpened;
}

bool Board::isOpen() const {
  std::lock_guard lock(d_->mu);
  return d_->isOpen;
}

std::size_t Board::opens() const {
  std::lock_guard lock(d_->mu);
  return d_->opens;
}

bool Board::waitForBytes(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(d_->mu);
  return d_->cv.wait_for(lock, timeout, [&] { return d_->received.size() >= n; });
}

bool Board::waitForOpen(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(d_->mu);
  return d_->cv.wait_for(lock, timeout, [&] { return d_->everOpened; });
}

bool Board::waitForClose(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(d_->mu);
  return d_->cv.wait_for(lock, timeout, [&] { return (d_->everOpened && !d_->isOpen) || d_->gone; });
}

void Board::send(const Bytes& bytes) {
  {
    std::lock_guard lock(d_->mu);
    if (d_->gone) return;
    d_->outbox.insert(d_->outbox.end(), bytes.begin(), bytes.end());
  }
  d_->poke();
}

void Board::unplug() {
  {
    std::lock_guard lock(d_->mu);
    d_->gone = true;
    d_->isOpen = false;
  }
  d_->cv.notify_all();
  d_->poke();
  if (d_->thread.joinable()) d_->thread.join();
  if (d_->master >= 0) {
    ::close(d_->master);
    d_->master = -1;
  }
}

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
