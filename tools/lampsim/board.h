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
  // bytes that arrive while the port's holder has set another speed reach
  // its firmware as its UART samples them at its own (resample,
  // board_uart.h: mostly garbage, more or fewer bytes than were sent), and
  // what it says then (the greeting, answers, send()) reaches the port as
  // the port samples it at the port's speed. What the board reads at once
  // is taken for one burst on the wire, the line idle after it. 0: any
  // speed, every byte as sent.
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
  // The line repeats every byte the port sends back to the port at once, as
  // it was sent (a loopback plug, a modem with its echo on, a half-duplex
  // RS-485 adapter that hears its own sending); the board hears the bytes
  // all the same. A deaf board (deafAfter) reads nothing, so nothing comes
  // back either.
  bool echo = false;
  // Opening the port resets the board, as DTR rising at the open resets an
  // Arduino: the lamp goes dark, the half line, the replies and the lamp
  // changes still due are forgotten, and the firmware runs again bootTime
  // later, when it says its greeting (greetAfter does not apply then). What
  // arrives before that is received but heard by no firmware (the boot
  // loader takes it). A pseudo-terminal has no DTR: the open stands for it.
  bool resetOnOpen = false;
  std::chrono::milliseconds bootTime{1000};
  // Only one exact form of each command acts (lamp.h says which), so that of
  // two candidates that differ only in their line end just one lights it.
  bool strict = false;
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
  // Everything the firmware got from its UART so far, in order: the bytes
  // received at the board's speed as they are, at another speed what the
  // UART read of them (resample, board_uart.h), nothing while it boots
  // (config::resetOnOpen).
  Bytes firmwareInput() const;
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
