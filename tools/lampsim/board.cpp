// The simulated lamp board: making its pseudo-terminal, and what the tests
// and the lampsim command ask of it. The thread that plays the line is in
// board_loop.cpp.
#include <fcntl.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include "board_impl.h"
#include "termios2_linux.h"

namespace lampsim {

using Clock = timing::Clock;

Board::Board(config c) : d_(std::make_unique<impl>(*this)) {
  d_->cfg = std::move(c);
  d_->deaf = d_->cfg.deafAfter == std::size_t{0};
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

std::size_t Board::misheard() const {
  std::lock_guard lock(d_->mu);
  return d_->misheard;
}

Bytes Board::firmwareInput() const {
  std::lock_guard lock(d_->mu);
  return d_->firmwareInput;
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

bool Board::waitForLine(std::uint32_t speed, std::chrono::milliseconds timeout) const {
  // Setting a line up wakes nobody on the master side, so the settings are
  // looked at every few milliseconds; an open or an unplug ends a look early.
  const auto until = Clock::now() + timeout;
  std::unique_lock lock(d_->mu);
  for (;;) {
    if (d_->gone) return false;
    if (d_->isOpen && serial::currentSpeed(d_->master) == speed) return true;
    if (Clock::now() >= until) return false;
    d_->cv.wait_for(lock, std::chrono::milliseconds(2));
  }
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
  std::lock_guard lock(d_->mu);
  if (d_->master >= 0) {
    ::close(d_->master);
    d_->master = -1;
  }
}

}  // namespace lampsim
