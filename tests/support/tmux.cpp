#include "tmux.h"

#include <gtest/gtest.h>

#include <thread>

namespace support {

tmuxSession::tmuxSession(const tempDir& dir, const std::string& command, std::vector<std::string> env)
    : socket_(dir.file("tmux.sock")) {
  std::string cmd = "cd '" + dir.path() + "' && env";
  for (const auto& e : env) cmd += " '" + e + "'";
  cmd += " sh -c '" + command + "'";
  started_ = tmux({"new-session", "-d", "-x", "200", "-y", "50", cmd}).status == 0;
}

tmuxSession::~tmuxSession() { tmux({"kill-server"}); }

runResult tmuxSession::tmux(std::vector<std::string> args) const {
  args.insert(args.begin(), {"tmux", "-u", "-S", socket_});
  return run({.args = args, .env = {"LANG=C.UTF-8"}, .timeout = std::chrono::seconds(20)});
}

std::string tmuxSession::screen() const { return tmux({"capture-pane", "-p"}).out; }

bool tmuxSession::shows(const std::string& text, std::chrono::milliseconds timeout) const {
  auto until = std::chrono::steady_clock::now() + timeout;
  do {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

void tmuxSession::type(const std::string& text) const { tmux({"send-keys", "-l", text}); }

void tmuxSession::press(const std::string& key) const { tmux({"send-keys", key}); }

void answerAndClose(const tmuxSession& term, const tempDir& dir, const std::string& typed,
                    const std::string& recorded) {
  term.type(typed);
  term.press("Enter");
  ASSERT_TRUE(term.shows("Нажмите Enter, чтобы закрыть окно…")) << term.screen();
  term.press("Enter");
  EXPECT_TRUE(term.shows("[status 0]")) << term.screen();
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value()) << "no quorvel.log";
  EXPECT_NE(log->find("\n" + recorded + "\n"), std::string::npos) << *log << term.screen();
}

}  // namespace support
