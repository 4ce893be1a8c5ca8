// The simulated lamp board. One thread owns the pty's master side: it watches
// whether anyone holds the slave (the master reports a hang-up while nobody
// does), reads and interprets what arrives, and writes the greeting, the
// answers and whatever send() queued.
#include "board.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <utility>

namespace lampsim {

namespace {

using Clock = std::chrono::steady_clock;

// While nobody holds the port, the master reports a hang-up on every poll, so
// the board looks again at this pace instead of spinning.
constexpr auto idleLook = std::chrono::milliseconds(8);
// A line longer than this is no command of any board; it is dropped whole.
constexpr std::size_t longestLine = 256;

const Bytes okAnswer = {'O', 'K', '\r', '\n'};
const Bytes ackAnswer = {0x06};

struct dialectName {
  dialect d;
  const char* name;
};
constexpr dialectName dialectNames[] = {
    {dialect::words, "words"},   {dialect::letters, "letters"}, {dialect::binary, "binary"},
    {dialect::chatty, "chatty"}, {dialect::silent, "silent"},
};

// The lamp's state for a word line, or nullptr.
const char* wordState(const std::string& line) {
  if (line == "RED") return "red";
  if (line == "GREEN") return "green";
  if (line == "BLUE") return "blue";
  if (line == "OFF") return "off";
  if (line == "ON") return "white";
  return nullptr;
}

const char* letterState(std::uint8_t b) {
  switch (b) {
    case 'R': return "red";
    case 'G': return "green";
    case 'B': return "blue";
    case 'Y': return "yellow";
    case 'W': return "white";
    case 'O': return "off";
    default: return nullptr;
  }
}

const char* binaryState(std::uint8_t b) {
  switch (b) {
    case 0x01: return "red";
    case 0x02: return "green";
    case 0x03: return "blue";
    case 0x00: return "off";
    default: return nullptr;
  }
}

int millisUntil(Clock::time_point t, Clock::time_point now) {
  if (t <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

std::optional<dialect> dialectNamed(const std::string& name) {
  for (const auto& n : dialectNames)
    if (name == n.name) return n.d;
  return std::nullopt;
}

const char* nameOf(dialect d) {
  for (const auto& n : dialectNames)
    if (n.d == d) return n.name;
  return "?";
}

struct Board::impl {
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
  std::string state = "off";
  bool isOpen = false;
  bool everOpened = false;
  bool gone = false;  // unplugged or stopping
  std::size_t opens = 0;
  Bytes outbox;  // from send(), not yet handed to the loop

  // The loop's own.
  std::string line;
  std::optional<Clock::time_point> greetAt;
  std::deque<std::pair<Clock::time_point, Bytes>> answers;  // in order of due time
  Bytes pending;                                             // to be written to the master

  void poke() const {
    if (wake < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
  }
};

Board::Board(config c) : d_(std::make_unique<impl>()) {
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
  d_->thread = std::thread([this] { loop(); });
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

std::string Board::state() const {
  std::lock_guard lock(d_->mu);
  return d_->state;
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
  return d_->cv.wait_for(lock, timeout,
                         [&] { return (d_->everOpened && !d_->isOpen) || d_->gone; });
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

void Board::loop() {
  impl& d = *d_;
  bool open = false;

  auto setOpen = [&](bool now) {
    open = now;
    d.line.clear();
    d.answers.clear();
    d.greetAt.reset();
    if (now && !d.cfg.greeting.empty()) d.greetAt = Clock::now() + d.cfg.greetAfter;
    {
      std::lock_guard lock(d.mu);
      if (d.gone) return;
      d.isOpen = now;
      if (now) {
        d.everOpened = true;
        ++d.opens;
      }
    }
    d.cv.notify_all();
    if (onPort) onPort(now);
  };

  // Interprets one chunk; the received bytes and the changes they cause
  // become visible together, so a waiter for n bytes sees their effect.
  auto take = [&](const std::uint8_t* p, std::size_t n) {
    std::size_t base;
    std::string st;
    {
      std::lock_guard lock(d.mu);
      base = d.received.size();
      st = d.state;
    }
    std::vector<change> found;
    auto answer = [&](const Bytes& a) {
      d.answers.emplace_back(Clock::now() + d.cfg.answerDelay, a);
    };
    auto light = [&](const char* s, std::size_t i) {
      if (!s || st == s) return;
      st = s;
      found.push_back({s, base + i + 1});
    };
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t b = p[i];
      switch (d.cfg.kind) {
        case dialect::words:
        case dialect::silent:
        case dialect::chatty:
          if (b != '\n') {
            if (d.line.size() <= longestLine) d.line.push_back(static_cast<char>(b));
            break;
          }
          if (!d.line.empty() && d.line.back() == '\r') d.line.pop_back();
          if (d.cfg.kind == dialect::chatty) {
            answer(okAnswer);
          } else if (d.line.size() <= longestLine) {
            if (const char* s = wordState(d.line)) {
              light(s, i);
              if (d.cfg.kind == dialect::words) answer(okAnswer);
            }
          }
          d.line.clear();
          break;
        case dialect::letters:
          light(letterState(b), i);
          break;
        case dialect::binary:
          if (const char* s = binaryState(b)) {
            light(s, i);
            answer(ackAnswer);
          }
          break;
      }
    }
    {
      std::lock_guard lock(d.mu);
      d.received.insert(d.received.end(), p, p + n);
      d.changes.insert(d.changes.end(), found.begin(), found.end());
      d.state = st;
    }
    d.cv.notify_all();
    if (onReceive) onReceive(Bytes(p, p + n));
    if (onChange)
      for (const auto& c : found) onChange(c);
  };

  // Reads until the master has nothing more; false once the slave is gone.
  auto drain = [&]() -> bool {
    std::uint8_t buf[4096];
    for (;;) {
      ssize_t n = ::read(d.master, buf, sizeof buf);
      if (n > 0) {
        take(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      return false;  // EIO: nobody holds the slave any more
    }
  };

  auto flush = [&] {
    while (!d.pending.empty()) {
      ssize_t n = ::write(d.master, d.pending.data(), d.pending.size());
      if (n > 0) {
        d.pending.erase(d.pending.begin(), d.pending.begin() + n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) d.pending.clear();  // the line is gone
      return;
    }
  };

  for (;;) {
    {
      std::lock_guard lock(d.mu);
      if (d.gone) return;
      d.pending.insert(d.pending.end(), d.outbox.begin(), d.outbox.end());
      d.outbox.clear();
    }
    auto now = Clock::now();
    if (d.greetAt && *d.greetAt <= now) {
      d.pending.insert(d.pending.end(), d.cfg.greeting.begin(), d.cfg.greeting.end());
      d.greetAt.reset();
    }
    while (!d.answers.empty() && d.answers.front().first <= now) {
      auto& a = d.answers.front().second;
      d.pending.insert(d.pending.end(), a.begin(), a.end());
      d.answers.pop_front();
    }
    flush();

    int timeout = -1;
    auto soonest = [&](Clock::time_point t) {
      int ms = millisUntil(t, now);
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    if (d.greetAt) soonest(*d.greetAt);
    if (!d.answers.empty()) soonest(d.answers.front().first);
    if (!open || !d.pending.empty()) soonest(now + idleLook);

    pollfd fds[2] = {{d.wake, POLLIN, 0}, {d.master, 0, 0}};
    // While the slave is closed the master reports a hang-up whatever it is
    // asked, so it is only looked at after the pause below.
    nfds_t count = 1;
    if (open) {
      fds[1].events = POLLIN;
      if (!d.pending.empty()) fds[1].events |= POLLOUT;
      count = 2;
    }
    int r = ::poll(fds, count, timeout);
    if (r < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      std::uint64_t v;
      [[maybe_unused]] auto n = ::read(d.wake, &v, sizeof v);
    }

    if (!open) {
      pollfd m{d.master, 0, 0};
      if (::poll(&m, 1, 0) >= 0 && !(m.revents & POLLHUP)) setOpen(true);
      continue;
    }
    bool alive = true;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) alive = drain();
    if (fds[1].revents & POLLHUP) alive = false;
    if (!alive) setOpen(false);
  }
}

}  // namespace lampsim
