// A terminal a test can look at and type into, as a person would: a
// detached tmux session running one shell command, with its own server
// socket, killed at the end.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support.h"

namespace support {

class tmuxSession {
 public:
  // Starts `sh -c command` in a 200x50 pane, working in dir (the socket
  // lives there too). env: extra NAME=value entries for the command.
  tmuxSession(const tempDir& dir, const std::string& command, std::vector<std::string> env = {});
  ~tmuxSession();
  tmuxSession(const tmuxSession&) = delete;
  tmuxSession& operator=(const tmuxSession&) = delete;

  bool started() const { return started_; }
  // What the pane shows now, one line per screen row.
  std::string screen() const;
  // Waits until the pane shows the text.
  bool shows(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // Types text as it is, character by character.
  void type(const std::string& text) const;
  // Presses a key by tmux's name for it ("Enter", "C-d", "C-z").
  void press(const std::string& key) const;
  // Waits until a program in the pane sits in a read of its standard input:
  // keys typed from then on are its input, not keys typed ahead (which a
  // program may drop before it reads). Native programs only: under Wine
  // the console is read by another process.
  bool readsInput(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // Stops (SIGSTOP) or lets go on (SIGCONT) the programs in the pane, the
  // shell aside: keys typed while they are stopped reach the terminal before
  // the program can take its next step. False when there is none.
  bool hold(bool stopped) const;
  // Waits until the terminal holds keys (a whole line, at a line-reading
  // terminal) that no program has read yet.
  bool inputQueued(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  runResult tmux(std::vector<std::string> args) const;
  std::string socket_;
  bool started_ = false;
};

// The end every sweep at a terminal shares: the answer typed at the closing
// question with Enter, the Enter pause closed with another Enter, the run
// ended with status 0 (the command echoes "[status $?]"), and the log holding
// the line the answer recorded. Each key goes in once the program reads
// (readsInput); where another process reads the console for it (Wine),
// readerSeen is false and the keys go in once the text asking for them shows.
void answerAndClose(const tmuxSession& term, const tempDir& dir, const std::string& typed,
                    const std::string& recorded, bool readerSeen = true);

}  // namespace support
