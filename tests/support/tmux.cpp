/*
 * Runs a command inside a detached tmux session whose server sits on its own socket in the test's
 * directory, so a test can read the screen, type keys and inspect the command's processes. Each
 * tmux call goes through run() with a 20-second limit. The constructor starts the session and the
 * destructor kills that server. Process checks start from the pane's pid and walk /proc to its
 * descendants: whether one is blocked reading descriptor 0, stopping or continuing them all.
 * inputQueued looks for unread typed bytes on the pane's terminal.
 */
#include "tmux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace support {

tmuxSession::tmuxSession(const tempDir& dir, const std::string& command, std::vector<std::string> env)
    : socket_(dir.file("tmux.sock")) {
  // The command runs in the test's directory, with the extra NAME=value entries passed through env
  // and then sh -c, each piece wrapped in single quotes as given.
  std::string cmd = "cd '" + dir.path() + "' && env";
  for (const auto& e : env) cmd += " '" + e + "'";
  cmd += " sh -c '" + command + "'";
  // A fixed 200×50 window keeps screen captures the same from run to run; started_ holds whether
  // new-session exited with 0.
  started_ = tmux({"new-session", "-d", "-x", "200", "-y", "50", cmd}).status == 0;
}

tmuxSession::~tmuxSession() { tmux({"kill-server"}); }

runResult tmuxSession::tmux(std::vector<std::string> args) const {
  // -S keeps every call on this session's own socket, apart from other tests' servers; -u and
  // LANG=C.UTF-8 let the Cyrillic texts pass through.
  args.insert(args.begin(), {"tmux", "-u", "-S", socket_});
  return run({.args = args, .env = {"LANG=C.UTF-8"}, .timeout = std::chrono::seconds(20)});
}

std::string tmuxSession::screen() const { return tmux({"capture-pane", "-p"}).out; }

bool tmuxSession::shows(const std::string& text, std::chrono::milliseconds timeout) const {
  auto until = std::chrono::steady_clock::now() + timeout;
  // The do-while reads the screen at least once, even with a zero timeout, then polls every 100
  // ms.
  do {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

void tmuxSession::type(const std::string& text) const { tmux({"send-keys", "-l", text}); }

void tmuxSession::press(const std::string& key) const { tmux({"send-keys", key}); }

namespace {

// The processes under root (itself included), by their parents in /proc.
std::vector<int> processTree(int root) {
  std::vector<int> tree{root};
  bool grew = true;
  // Full passes repeat until one adds nothing, because a child may be listed before its parent has
  // joined the tree.
  while (grew) {
    grew = false;
    for (const auto& e : std::filesystem::directory_iterator(
             "/proc", std::filesystem::directory_options::skip_permission_denied)) {
      const std::string name = e.path().filename();
      if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      int pid = std::atoi(name.c_str());
      if (std::find(tree.begin(), tree.end(), pid) != tree.end()) continue;
      auto stat = readFile(e.path().string() + "/stat").value_or("");
      // The command name in stat sits in parentheses and may itself hold blanks or ')', so the
      // state and parent pid are read after the last ')'.
      auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      int ppid = 0;
      char state = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
      if (std::find(tree.begin(), tree.end(), ppid) != tree.end()) tree.push_back(pid), grew = true;
    }
  }
  return tree;
}

// Whether a thread of the process is blocked in read() on descriptor 0 (the
// kernel shows a blocked call's number and first argument).
bool readingInput(int pid) {
  std::error_code ec;
  // A blocked thread's syscall file starts with the call number and then its first argument in
  // hex, so this prefix means read() on descriptor 0.
  const std::string prefix = std::to_string(SYS_read) + " 0x0 ";
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    if (readFile(t.path().string() + "/syscall").value_or("").starts_with(prefix)) return true;
  return false;
}

}  // namespace

bool tmuxSession::readsInput(std::chrono::milliseconds timeout) const {
  auto until = std::chrono::steady_clock::now() + timeout;
  const int pane = std::atoi(tmux({"display-message", "-p", "#{pane_pid}"}).out.c_str());
  if (pane <= 0) return false;
  do {
    for (int pid : processTree(pane))
      if (pid != pane && readingInput(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

bool tmuxSession::hold(bool stopped) const {
  const int pane = std::atoi(tmux({"display-message", "-p", "#{pane_pid}"}).out.c_str());
  if (pane <= 0) return false;
  bool any = false;
  for (int pid : processTree(pane))
    if (pid != pane) any = ::kill(pid, stopped ? SIGSTOP : SIGCONT) == 0 || any;
  return any;
}

bool tmuxSession::inputQueued(std::chrono::milliseconds timeout) const {
  std::string tty = tmux({"display-message", "-p", "#{pane_tty}"}).out;
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  auto until = std::chrono::steady_clock::now() + timeout;
  bool queued = false;
  do {
    int n = 0;
    // TIOCINQ gives the number of bytes typed into the terminal that nothing has read yet.
    if (::ioctl(fd, TIOCINQ, &n) == 0 && n > 0) queued = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (!queued && std::chrono::steady_clock::now() < until);
  ::close(fd);
  return queued;
}

void answerAndClose(const tmuxSession& term, const tempDir& dir, const std::string& typed,
                    const std::string& recorded, bool readerSeen) {
  // With readerSeen, each key press waits until a process is blocked reading, so input isn't typed
  // before the program asks; a failed ASSERT returns at once.
  if (readerSeen) ASSERT_TRUE(term.readsInput()) << term.screen();
  term.type(typed);
  term.press("Enter");
  ASSERT_TRUE(term.shows("Нажмите Enter, чтобы закрыть окно…")) << term.screen();
  if (readerSeen) ASSERT_TRUE(term.readsInput()) << term.screen();
  term.press("Enter");
  EXPECT_TRUE(term.shows("[status 0]")) << term.screen();
  auto log = dir.read("quorvel.log");
  ASSERT_TRUE(log.has_value()) << "no quorvel.log";
  // The recorded text must stand as a whole log line, with a line end on both sides.
  EXPECT_NE(log->find("\n" + recorded + "\n"), std::string::npos) << *log << term.screen();
}

}  // namespace support
