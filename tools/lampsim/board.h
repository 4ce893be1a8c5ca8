// A simulated lamp board on a pseudo-terminal: the far end of the serial line
// for the demo and for every end-to-end test. One implementation, shared.
//
// The board owns the pty's master side and hands out the slave's path, which
// quorvel opens as its port. A thread plays the board: it notices when the
// port is opened (the slave's hang-up clears), optionally greets, reads the
// bytes quorvel sends, hands them to the dialect's firmware (lamp.h), and
// writes its replies after an optional delay.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lamp.h"

namespace lampsim {

struct config {
  dialect kind = dialect::words;
  std::string greeting{};                      // sent once after the port is opened; empty: none
  std::chrono::milliseconds greetAfter{2500};  // from the open to the greeting (quorvel waits 2 s and purges)
  std::chrono::milliseconds answerDelay{0};    // from a recognised command to its answer
  // The one line speed the board understands, as a real board's UART does:
  // bytes that arrive while the port's holder has set another speed are
  // garbage to it (no command, no answer, the lamp stays), and what it says
  // then (the greeting, send()) reaches the port as garbage. 0: any speed.
  std::uint32_t baud = 0;
  // From a command's arrival to the lamp's change (a firmware that fades,
  // debounces or polls its input); the answer keeps its own answerDelay.
  std::chrono::milliseconds lampDelay{0};
  // While the port is held, the board writes this many bytes a second of
  // chatter of its own ("NOISE …" lines), in pieces every 20 ms. 0: none.
  std::size_t floodRate = 0;
  // After this many bytes the board stops reading the line (a firmware that
  // hangs): what is sent after them stays in the pseudo-terminal, which
  // fills up. Nothing: it reads for ever.
  std::optional<std::size_t> deafAfter{};
  // After this many bytes the board pulls its own adapter, as unplug() does,
  // from its own thread: a test's pull that no scheduling can delay.
  std::optional<std::size_t> unplugAfter{};
};

class Board {
 public:
  explicit Board(config c);
  ~Board();  // stops the thread, closes the master
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // The path to open as the port (/dev/pts/N); empty when no pseudo-terminal
  // could be made (the board then does nothing).
  const std::string& path() const;

  // Everything received so far, in order.
  Bytes received() const;
  // Lamp changes so far, in order; the lamp starts off.
  std::vector<change> changes() const;
  lamp state() const;
  // The line's speed in baud, as the port's holder set it, when the last
  // bytes arrived; 0 before any.
  std::uint32_t lineSpeed() const;
  // How many of the received bytes came at a speed the board does not
  // understand (config::baud).
  std::size_t misheard() const;
  // True once the port has been opened at least once.
  bool opened() const;
  // True while someone holds the port open (as last seen by the board).
  bool isOpen() const;
  // How many times the port has been opened so far.
  std::size_t opens() const;

  // Waits until at least n bytes have arrived, or the timeout passes.
  bool waitForBytes(std::size_t n, std::chrono::milliseconds timeout) const;
  // Waits until the port has been opened (the slave is held by someone);
  // true at once if it has been opened before. For a second open, watch
  // opens().
  bool waitForOpen(std::chrono::milliseconds timeout) const;
  // Waits until someone holds the port and has set the line to speed (as the
  // master side reports the slave's settings): the port's holder has set the
  // line up. The board's pty starts at 38400 baud, so wait for another speed;
  // a second open finds the first one's speed still set. False on time-out
  // or once the board is unplugged.
  bool waitForLine(std::uint32_t speed, std::chrono::milliseconds timeout) const;
  // Waits until the port, having been opened, is closed again (or the board
  // is unplugged).
  bool waitForClose(std::chrono::milliseconds timeout) const;

  // Sends bytes to the port now, as if the board spoke on its own. While
  // nobody holds the port they wait in the pty for the next open.
  void send(const Bytes& bytes);
  // Pulls the adapter: closes the master side. The port's reads and writes
  // fail from now on; the board stops.
  void unplug();

  // Called (from the board's thread) on every lamp change; set before use.
  std::function<void(const change&)> onChange;
  // Called (from the board's thread) when the port is opened (true) or
  // closed again (false); set before use.
  std::function<void(bool open)> onPort;
  // Called (from the board's thread) with every chunk of bytes received, in
  // order; set before use.
  std::function<void(const Bytes&)> onReceive;
  // Called (from the board's thread) the first time in each open that bytes
  // arrive at a speed the board does not understand, with that speed (0
  // when it can't be read); set before use.
  std::function<void(std::uint32_t speed)> onMisheard;

 private:
  struct impl;
  std::unique_ptr<impl> d_;
};

}  // namespace lampsim
