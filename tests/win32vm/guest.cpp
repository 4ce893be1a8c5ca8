/*
 * Starts a Windows guest through the runner script, waits for its first line, and lets tests run
 * commands inside it. The constructor removes temp folders left by suites whose process is gone,
 * makes its own folder, forks the runner in "serve" mode with a pipe on its standard input, and
 * reads its output until one whole line arrives. ok_ is set only when that line starts with
 * "ready"; otherwise problem_ holds the reason. Commands then go through the runner's "run" mode,
 * finding the guest by the WIN32VM_GUEST variable naming that folder. The destructor closes the
 * pipe, waits for the runner to power off, and kills it if it lingers.
 */
#include "guest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace win32vm {

std::string runner() { return WIN32VM_RUNNER; }
std::string quorvelExe32() { return QUORVEL_EXE32; }
std::string reportExe32() { return REPORT_EXE32; }

namespace {
// From the runner's start to its "ready": a boot of the built guest takes
// 10-30 s on a quiet machine.
constexpr auto bootLimit = std::chrono::seconds(400);

// Gives the last non-empty line without its trailing newlines: for "a\nb\n\n", end is at 'b' and
// start at the newline before it, so "b" comes back; text of only newlines, or empty, gives "".
std::string lastLine(const std::string& text) {
  auto end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  auto start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}
}  // namespace

guest::guest() {
  // The suite goes with whoever started it (a ctest killed outright), and
  // with it the guest.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // What a suite killed outright left behind: its folder, named by its pid.
  const std::string prefix = "quorvel-win32vm-";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/tmp", ec)) {
    std::string name = e.path().filename();
    if (!name.starts_with(prefix)) continue;
    // atoi stops at the '-' before the mkdtemp suffix, so this reads the pid; kill with signal 0
    // only probes, and a folder goes only when no process has that pid (ESRCH).
    pid_t owner = std::atoi(name.c_str() + prefix.size());
    if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
  }
  std::string tmpl = "/tmp/" + prefix + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    problem_ = "mkdtemp failed";
    return;
  }
  dir_ = tmpl;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    problem_ = "pipe failed";
    return;
  }
  const std::string errFile = dir_ + "/serve.err";
  const std::string r = runner();
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The guest goes when the suite goes: the runner powers it off at the
    // end of its standard input (our end of the pipe closes however we
    // end) or when told to stop.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the suite died before prctl took hold, no signal will ever come, so the child gives up at
    // once.
    if (getppid() != parent) _exit(127);
    dup2(in[0], 0);
    dup2(out[1], 1);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    execl(r.c_str(), r.c_str(), "serve", dir_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  std::string said;
  auto until = std::chrono::steady_clock::now() + bootLimit;
  // Stops at the first newline; each poll waits only for what is left of bootLimit, so the total
  // wait never exceeds it.
  while (said.find('\n') == std::string::npos) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      problem_ = "the guest did not come up within " + std::to_string(bootLimit.count()) + " s";
      break;
    }
    char buf[256];
    auto n = read(out[0], buf, sizeof buf);
    // End of output or a read error means the runner ended; the last line it wrote to serve.err is
    // taken as the reason.
    if (n <= 0) {
      problem_ = lastLine(support::readFile(errFile).value_or(""));
      if (problem_.empty()) problem_ = "scripts/win32vm serve ended";
      break;
    }
    said.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  ok_ = problem_.empty() && said.starts_with("ready");
  if (!ok_ && problem_.empty()) problem_ = said;
}

guest::~guest() {
  if (input_ >= 0) close(input_);
  if (pid_ > 0) {
    // Powering off takes a moment; a runner that does not go is stopped.
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(100000);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::vector<std::string> guest::env() const { return {"WIN32VM_GUEST=" + dir_}; }

namespace {
std::vector<std::string> runArgs(const std::vector<std::string>& args, const std::string& cwd,
                                 const wiring& ports) {
  std::vector<std::string> all{runner(), "run"};
  // Each wiring entry becomes "--com N=device"; "--" below ends the runner's own options, so the
  // guest command follows unchanged.
  for (const auto& [n, device] : ports) all.insert(all.end(), {"--com", std::to_string(n) + "=" + device});
  if (!cwd.empty()) all.insert(all.end(), {"--cwd", cwd});
  all.push_back("--");
  all.insert(all.end(), args.begin(), args.end());
  return all;
}
}  // namespace

support::runSpec guest::runOf(std::vector<std::string> args, const std::string& cwd, const wiring& ports,
                              std::string input) const {
  return {.args = runArgs(args, cwd, ports),
          .input = std::move(input),
          .env = env(),
          .timeout = std::chrono::seconds(300)};
}

support::runResult guest::run(std::vector<std::string> args, const std::string& cwd, const wiring& ports,
                              std::string input) const {
  return support::run(runOf(std::move(args), cwd, ports, std::move(input)));
}

std::string guest::command(const std::vector<std::string>& args, const wiring& ports) const {
  std::string cmd;
  // Joins the runner's arguments with single spaces as they stand, adding no quotes.
  for (const auto& a : runArgs(args, "", ports)) cmd += (cmd.empty() ? "" : " ") + a;
  return cmd;
}

namespace {
const char* serialKey = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
}

bool guest::clearSerialMap() const {
  // "/va /f" deletes every value under the key without asking; only an exit status of 0 counts as
  // success.
  return run({"reg", "delete", serialKey, "/va", "/f"}, "/tmp").status == 0;
}

bool guest::addSerialValue(const std::string& name, const std::string& com) const {
  return run({"reg", "add", serialKey, "/v", name, "/d", com, "/f"}, "/tmp").status == 0;
}

// A function-local static, so the guest boots on the first call and is torn down at program exit.
guest& shared() {
  static guest g;
  return g;
}

}  // namespace win32vm
