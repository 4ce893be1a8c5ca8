// Running a built program with three pipes, collecting what it writes while
// feeding what it reads, and a throwaway working directory.
#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "termios2_linux.h"
#include "text.h"
#include "timing.h"

extern char** environ;

namespace support {

std::string quorvelBin() { return QUORVEL_BIN; }
std::string lampsimBin() { return LAMPSIM_BIN; }
std::string quorvelExe() { return QUORVEL_EXE; }

namespace {

using Clock = timing::Clock;

// The program as execve wants it: a path with a slash, found on PATH if needed.
std::string resolve(const std::string& prog) {
  if (prog.find('/') != std::string::npos) return prog;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string full = (dir.empty() ? "." : dir) + "/" + prog;
    if (::access(full.c_str(), X_OK) == 0) return full;
  }
  return prog;
}

std::vector<std::string> environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  for (const auto& x : extra) {
    auto key = x.substr(0, x.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(key); });
    env.push_back(x);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is there now; false at end of file (the fd is then closed).
void drain(int& fd, std::string& into) {
  char buf[8192];
  while (fd >= 0) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      closeFd(fd);
    }
  }
}

// Starts the program with its standard streams on pipes (or no standard
// input at all). Returns the child's pid, or -1, and the parent's ends.
pid_t spawn(const runSpec& how, int& inFd, int& outFd, int& errFd) {
  std::string prog = resolve(how.args[0]);
  if (!how.cwd.empty() && prog == quorvelBin()) prog = besideItsLog(prog, how.cwd);
  std::vector<std::string> args = how.args;
  std::vector<std::string> env = environment(how.env);
  std::optional<std::pair<uid_t, gid_t>> as;
  if (!how.user.empty()) {
    const passwd* pw = ::getpwnam(how.user.c_str());
    if (!pw) {
      ADD_FAILURE() << "run: no user " << how.user;
      return -1;
    }
    as.emplace(pw->pw_uid, pw->pw_gid);
  }
  auto argv = pointers(args);
  auto envp = pointers(env);

  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]);
    return -1;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    return -1;
  }

  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to execve.
    ::setpgid(0, 0);
    if (how.noInput) ::close(0);
    else if (!how.inputFile.empty()) {
      int f = ::open(how.inputFile.c_str(), O_RDONLY);
      if (f < 0) ::_exit(127);
      ::dup2(f, 0);
      ::close(f);
    } else ::dup2(in[0], 0);
    if (how.noOutput) ::close(1);
    else ::dup2(out[1], 1);
    if (how.fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(how.fileSizeLimit), static_cast<rlim_t>(how.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    ::dup2(err[1], 2);
    ::signal(SIGPIPE, SIG_DFL);
    // A signal the test sends acts as from a terminal, even where the test
    // itself runs with it ignored (started in the background).
    if (how.signal != 0) ::signal(how.signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->second) != 0 || ::setuid(as->first) != 0))
      ::_exit(126);
    if (!how.cwd.empty() && ::chdir(how.cwd.c_str()) != 0) ::_exit(127);
    ::execve(prog.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]), ::close(out[1]), ::close(err[1]);
  inFd = in[1], outFd = out[0], errFd = err[0];
  if (how.outputPipeSize > 0) ::fcntl(outFd, F_SETPIPE_SZ, how.outputPipeSize);
  if (pid < 0) {
    closeFd(inFd), closeFd(outFd), closeFd(errFd);
    return -1;
  }
  ::setpgid(pid, pid);  // also here, so the group exists whoever runs first
  for (int fd : {inFd, outFd, errFd}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return pid;
}

// One running child: feeds its input, collects its output, plays the faults
// the test asked for, and notices its end.
class child {
 public:
  child(const runSpec& how, runResult& res, pid_t pid, int in, int out, int err, Clock::time_point start)
      : how_(how), res_(res), pid_(pid), inFd_(in), outFd_(out), errFd_(err), deadline_(start + how.timeout) {
    exitFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if ((how.input.empty() && how.closeInput) || how.noInput || !how.inputFile.empty()) closeFd(inFd_);
    inputReady_ = how.inputAt.empty();
  }

  // Until the program has ended and both its streams are at their end. A
  // stream still open after the end (held by something the program left
  // behind) gets a short grace and is then given up.
  void follow() {
    while (true) {
      if (exited_) {
        if (!giveUpStreams_) giveUpStreams_ = Clock::now() + std::chrono::milliseconds(500);
        if ((outFd_ < 0 && errFd_ < 0) || Clock::now() >= *giveUpStreams_) break;
      }
      if (!exited_ && Clock::now() >= deadline_) {
        res_.timedOut = true;
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        reap(0);
        continue;
      }
      if (!step()) break;
    }
  }

  // Collects the rest and the child's status and times.
  void finish(Clock::time_point start) {
    reap(0);
    drain(outFd_, res_.out);
    drain(errFd_, res_.err);
    closeFd(inFd_), closeFd(outFd_), closeFd(errFd_), closeFd(exitFd_);

    res_.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    res_.cpuSeconds = secs(usage_.ru_utime) + secs(usage_.ru_stime);
    res_.peakResidentKiB = usage_.ru_maxrss;
    if (WIFEXITED(status_)) {
      res_.status = WEXITSTATUS(status_);
    } else if (WIFSIGNALED(status_)) {
      res_.status = -1;
      res_.signal = WTERMSIG(status_);
    }
  }

 private:
  // One poll over the streams and the child's end; false when polling fails.
  bool step() {
    pollfd fds[4];
    nfds_t n = 0;
    int inAt = -1, outAt = -1, errAt = -1, exitAt = -1;
    if (inFd_ >= 0 && inputReady_ && fed_ < how_.input.size())
      inAt = static_cast<int>(n), fds[n++] = {inFd_, POLLOUT, 0};
    if (outFd_ >= 0 && !(stalled_ && !exited_)) outAt = static_cast<int>(n), fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) errAt = static_cast<int>(n), fds[n++] = {errFd_, POLLIN, 0};
    if (exitFd_ >= 0 && !exited_) exitAt = static_cast<int>(n), fds[n++] = {exitFd_, POLLIN, 0};

    int wait = timing::pollMillis(exited_ ? *giveUpStreams_ : deadline_);
    if (signalDue_ && !signalSent_) wait = std::min(wait, timing::pollMillis(*signalDue_));
    if (exitFd_ < 0 && !exited_) wait = std::min(wait, 10);  // no pidfd: look for the end now and then
    // A write blocking on the stalled pipe wakes nobody: it is looked for now and then.
    if (how_.signalWhenOutputFull && stalled_ && !signalDue_) wait = std::min(wait, 5);
    int r = ::poll(fds, n, wait);
    if (r < 0 && errno != EINTR) {
      // Nothing more can be watched: the child is killed and the run
      // reported as failed, rather than waited on for ever.
      ADD_FAILURE() << "run: poll failed: " << std::strerror(errno);
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      reap(0);
      return false;
    }

    if (inAt >= 0 && (fds[inAt].revents & (POLLOUT | POLLERR | POLLHUP))) feed();
    if (outAt >= 0 && fds[outAt].revents) {
      std::size_t had = res_.out.size();
      drain(outFd_, res_.out);
      if (how_.watch && res_.out.size() > had) how_.watch(res_.out);
    }
    faults();
    if (errAt >= 0 && fds[errAt].revents) drain(errFd_, res_.err);
    if (exitAt >= 0 && fds[exitAt].revents) reap(0);
    if (exitFd_ < 0) reap(WNOHANG);
    return true;
  }

  void feed() {
    ssize_t w = ::write(inFd_, how_.input.data() + fed_, how_.input.size() - fed_);
    if (w > 0) fed_ += static_cast<std::size_t>(w);
    else if (w < 0 && errno != EAGAIN && errno != EINTR) fed_ = how_.input.size(), closeFd(inFd_);
    if (fed_ == how_.input.size() && how_.closeInput) closeFd(inFd_);
  }

  void reap(int flags) {
    if (exited_) return;
    pid_t r = ::wait4(pid_, &status_, flags, &usage_);
    if (r == pid_) {
      exited_ = true;
      if (signalSentAt_)
        res_.afterSignalSeconds = std::chrono::duration<double>(Clock::now() - *signalSentAt_).count();
    }
  }

  // Whether a fault's text has shown up yet, looking only at what is new
  // (plus the text's length, for a text split across two reads).
  bool appeared(const std::string& text, std::size_t& from) {
    if (text.empty()) return false;
    bool found = res_.out.find(text, from) != std::string::npos;
    from = res_.out.size() > text.size() ? res_.out.size() - text.size() : 0;
    return found;
  }

  // The faults triggered by output.
  void faults() {
    if (!stalled_ && appeared(how_.stallOutputAt, stallFrom_)) stalled_ = true;
    if (!outputClosed_ && outFd_ >= 0 && appeared(how_.closeOutputAt, closeFrom_)) {
      closeFd(outFd_);
      outputClosed_ = true;
    }
    if (!inputReady_ && appeared(how_.inputAt, inputFrom_)) inputReady_ = true;
    if (!signalDue_ && how_.signal != 0 && !how_.signalWhenOutputFull && appeared(how_.signalAt, signalFrom_))
      signalDue_ = Clock::now() + how_.signalDelay;
    if (!signalDue_ && how_.signal != 0 && how_.signalWhenOutputFull && stalled_ && outputFull())
      signalDue_ = Clock::now() + how_.signalDelay;
    if (signalDue_ && !signalSent_ && !exited_ && Clock::now() >= *signalDue_) {
      ::kill(pid_, how_.signal);
      signalSent_ = true;
      signalSentAt_ = Clock::now();
    }
  }

  // Whether one of the program's threads sits in a write to its standard
  // output: the kernel shows a blocked call's number and first argument in
  // /proc. (How full the pipe looks is no sign: a page the reader had half
  // read takes fewer bytes before the writer blocks.)
  bool outputFull() const {
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    DIR* d = ::opendir(tasks.c_str());
    if (!d) return false;
    bool blocked = false;
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      auto call = readFile(tasks + "/" + e->d_name + "/syscall").value_or("");
      if (call.starts_with(std::to_string(SYS_write) + " 0x1 ")) blocked = true;
    }
    ::closedir(d);
    return blocked;
  }

  const runSpec& how_;
  runResult& res_;
  pid_t pid_;
  int inFd_, outFd_, errFd_, exitFd_ = -1;
  Clock::time_point deadline_;
  std::size_t fed_ = 0;
  bool exited_ = false;
  int status_ = 0;
  rusage usage_{};
  std::size_t closeFrom_ = 0, signalFrom_ = 0, stallFrom_ = 0, inputFrom_ = 0;
  bool inputReady_ = true;
  bool outputClosed_ = false, signalSent_ = false, stalled_ = false;
  std::optional<Clock::time_point> signalDue_, signalSentAt_;
  std::optional<Clock::time_point> giveUpStreams_;
};

}  // namespace

runResult run(const runSpec& how) {
  runResult res;
  if (how.args.empty()) return res;
  // Writing to a child that has stopped reading must not kill the test.
  ::signal(SIGPIPE, SIG_IGN);

  auto start = Clock::now();
  int inFd = -1, outFd = -1, errFd = -1;
  pid_t pid = spawn(how, inFd, outFd, errFd);
  if (pid < 0) return res;
  child c(how, res, pid, inFd, outFd, errFd, start);
  c.follow();
  c.finish(start);
  return res;
}

tempDir::tempDir() {
  char name[] = "/tmp/quorvel-test-XXXXXX";
  if (!::mkdtemp(name)) {
    std::fprintf(stderr, "tempDir: can't make a folder like %s: %s\n", name, std::strerror(errno));
    std::abort();
  }
  path_ = name;
}

tempDir::~tempDir() {
  if (path_.empty()) return;
  // Directories first made writable again (a test may have locked one), then
  // everything removed from the bottom up; links are removed, not followed.
  ::nftw(
      path_.c_str(),
      [](const char* p, const struct stat* st, int type, FTW*) {
        if (type == FTW_D) ::chmod(p, (st->st_mode & 07777) | S_IRWXU);
        return 0;
      },
      16, FTW_PHYS);
  ::nftw(
      path_.c_str(),
      [](const char* p, const struct stat*, int, FTW*) {
        ::remove(p);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::stringstream s;
  s << f.rdbuf();
  if (f.bad()) return std::nullopt;
  return s.str();
}

std::optional<std::string> tempDir::read(const std::string& name) const { return readFile(file(name)); }

void tempDir::write(const std::string& name, const std::string& content) const {
  std::ofstream f(file(name), std::ios::binary | std::ios::trunc);
  f << content;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto lf = text.find('\n', at);
    if (lf == std::string::npos) {
      out.push_back(text.substr(at));
      break;
    }
    out.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  return out;
}

std::string hex(const std::vector<std::uint8_t>& bytes) { return text::hexPairs(bytes); }

std::string hex(const std::string& bytes) {
  return hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

runSpec quorvelOn(const std::string& port, const tempDir& dir, std::vector<std::string> options,
                  std::string input, std::chrono::milliseconds timeout) {
  runSpec how;
  how.args = {quorvelBin(), "-port", port};
  how.args.insert(how.args.end(), options.begin(), options.end());
  how.input = std::move(input);
  how.cwd = dir.path();
  how.timeout = timeout;
  return how;
}

std::vector<std::string> fromOpen(const std::string& text) {
  auto all = lines(text);
  auto at =
      std::find_if(all.begin(), all.end(), [](const std::string& l) { return l.starts_with("Открыт "); });
  return {at, all.end()};
}

std::optional<termios> lineSettings(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  termios t{};
  bool ok = ::tcgetattr(fd, &t) == 0;
  ::close(fd);
  if (!ok) return std::nullopt;
  return t;
}

bool changeLineSettings(const std::string& path, const std::function<void(termios&)>& change) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  bool ok = ::tcgetattr(fd, &t) == 0;
  if (ok) change(t), ok = ::tcsetattr(fd, TCSANOW, &t) == 0;
  ::close(fd);
  return ok;
}

rawPort::rawPort(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  termios t{};
  if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
}

rawPort::~rawPort() { close(); }

void rawPort::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool rawPort::write(std::string_view s) {
  return ::write(fd_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
}

std::string rawPort::read(std::size_t n, std::chrono::milliseconds within) {
  std::string got;
  const auto until = Clock::now() + within;
  while (got.size() < n) {
    const int left = timing::pollMillis(until);
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) break;
    char buf[256];
    ssize_t r = ::read(fd_, buf, sizeof buf);
    if (r <= 0) break;
    got.append(buf, static_cast<std::size_t>(r));
  }
  return got;
}

bool rawPort::setSpeed(std::uint32_t baud) { return fd_ >= 0 && serial::setAnySpeed(fd_, baud) == 0; }

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  if (what.empty()) return 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool isRowLine(std::string_view l) { return l.size() > 5 && l[3] == '.' && l[4] == ' ' && l[5] == '['; }

int rowsFailFrom(const std::vector<std::string>& log) {
  const std::string failed = "     не отправилось: ";
  int first = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (!isRowLine(log[i])) continue;
    int row = std::atoi(log[i].c_str());
    bool rowFailed = i + 1 < log.size() && log[i + 1].starts_with(failed);
    if (rowFailed && !first) first = row;
    if (first && !rowFailed) ADD_FAILURE() << "row " << row << " went out after row " << first << " failed";
    if (rowFailed && log[i + 1].size() == failed.size())
      ADD_FAILURE() << "row " << row << " failed for no reason";
  }
  return first;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string besideItsLog(const std::string& program, const std::string& folder) {
  auto slash = program.rfind('/');
  std::string link = folder + "/" + (slash == std::string::npos ? program : program.substr(slash + 1));
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0 || ::link(program.c_str(), link.c_str()) == 0) return link;
  return program;
}

}  // namespace support
