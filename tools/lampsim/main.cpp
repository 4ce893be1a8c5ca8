// lampsim: the simulated lamp board as a command, for the demo and for trying
// quorvel by hand. It makes a pseudo-terminal, prints the path to open as the
// port on its first line, and then shows on its own lines what the lamp does.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "board.h"

namespace {

const char* const helpText =
    "lampsim — имитация платы сигнальной лампы на псевдотерминале.\n"
    "\n"
    "Первая строка вывода — путь к порту (/dev/pts/N), который надо открыть:\n"
    "  quorvel -port /dev/pts/N\n"
    "Дальше на отдельных строках видно, что делает лампа и когда открывают порт.\n"
    "Выход по Ctrl-C (SIGINT) или SIGTERM.\n"
    "\n"
    "Параметры:\n"
    "  --dialect ИМЯ      на какие команды отвечает плата (по умолчанию words):\n"
    "      words    RED, GREEN, BLUE, OFF, ON (ON — белый) и перевод строки\n"
    "               (CR LF или LF); отвечает \"OK\\r\\n\"\n"
    "      letters  одиночные байты R G B Y W зажигают, O гасит, что бы ни шло\n"
    "               после; не отвечает\n"
    "      binary   байты 01 красный, 02 зелёный, 03 синий, 00 выключить;\n"
    "               отвечает 06 (ACK)\n"
    "      chatty   на каждую строку (до LF) отвечает \"OK\\r\\n\", лампа не меняется\n"
    "      silent   как words, но никогда не отвечает\n"
    "  --greeting ТЕКСТ   приветствие после каждого открытия порта;\n"
    "                     понимает \\r \\n \\t \\\\ и \\xNN\n"
    "  --greet-after МС   через сколько миллисекунд после открытия (по умолчанию 2500)\n"
    "  --delay МС         задержка ответа на команду, миллисекунды (по умолчанию 0)\n"
    "  --link ПУТЬ        держать по этому пути ссылку на порт (заменяется, если есть;\n"
    "                     удаляется при выходе)\n"
    "  --record ФАЙЛ      дописывать в файл каждый принятый байт\n"
    "  --state ФАЙЛ       переписывать файл при каждой смене света (off, red, green,\n"
    "                     blue, yellow, white)\n"
    "  --color КОГДА      цвет в выводе: auto (если вывод — терминал), always, never\n"
    "  -h, --help         эта справка\n";

struct settings {
  lampsim::config cfg;
  std::string link, record, stateFile;
  enum { autoColour, always, never } colour = autoColour;
};

void say(int fd, const std::string& text) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// \r \n \t \\ and \xNN; any other backslash stands for itself.
std::string unescapeText(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\' || i + 1 >= s.size()) {
      out.push_back(c);
      continue;
    }
    char e = s[i + 1];
    if (e == 'r' || e == 'n' || e == 't' || e == '\\') {
      out.push_back(e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : '\\');
      ++i;
    } else if (e == 'x' && i + 3 < s.size() && hexDigit(s[i + 2]) >= 0 &&
               hexDigit(s[i + 3]) >= 0) {
      out.push_back(static_cast<char>(hexDigit(s[i + 2]) * 16 + hexDigit(s[i + 3])));
      i += 3;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool parseMillis(const std::string& s, std::chrono::milliseconds& out) {
  if (s.empty() || s.size() > 9) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = std::chrono::milliseconds(v);
  return true;
}

// 0: go on; 1: help shown; 2: bad usage (message printed).
int parseArgs(int argc, char** argv, settings& s) {
  auto bad = [](const std::string& why) {
    say(2, "lampsim: " + why + "\n(lampsim --help — справка)\n");
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help" || arg == "-help") {
      say(1, helpText);
      return 1;
    }
    std::string name = arg, value;
    bool hasValue = false;
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    static const char* const known[] = {"--dialect", "--greeting", "--greet-after", "--delay",
                                        "--link",    "--record",   "--state",       "--color"};
    bool isKnown = false;
    for (const char* k : known) isKnown = isKnown || name == k;
    if (!isKnown) return bad("неизвестный параметр " + arg);
    if (!hasValue) {
      if (i + 1 >= argc) return bad("у " + name + " нет значения");
      value = argv[++i];
    }
    if (name == "--dialect") {
      auto d = lampsim::dialectNamed(value);
      if (!d) return bad("нет такого диалекта: " + value);
      s.cfg.kind = *d;
    } else if (name == "--greeting") {
      s.cfg.greeting = unescapeText(value);
    } else if (name == "--greet-after") {
      if (!parseMillis(value, s.cfg.greetAfter)) return bad("--greet-after: нужно число миллисекунд");
    } else if (name == "--delay") {
      if (!parseMillis(value, s.cfg.answerDelay)) return bad("--delay: нужно число миллисекунд");
    } else if (name == "--link") {
      s.link = value;
    } else if (name == "--record") {
      s.record = value;
    } else if (name == "--state") {
      s.stateFile = value;
    } else if (name == "--color") {
      if (value == "auto") s.colour = settings::autoColour;
      else if (value == "always") s.colour = settings::always;
      else if (value == "never") s.colour = settings::never;
      else return bad("--color: auto, always или never");
    }
  }
  return 0;
}

struct look {
  const char* word;
  const char* ansi;  // background and text colour
};

look lookOf(const std::string& state) {
  if (state == "red") return {"КРАСНЫЙ", "\x1b[1;97;41m"};
  if (state == "green") return {"ЗЕЛЁНЫЙ", "\x1b[1;30;42m"};
  if (state == "blue") return {"СИНИЙ", "\x1b[1;97;44m"};
  if (state == "yellow") return {"ЖЁЛТЫЙ", "\x1b[1;30;43m"};
  if (state == "white") return {"БЕЛЫЙ", "\x1b[1;30;107m"};
  return {"ПОГАСЛА", "\x1b[97;100m"};
}

// Writes the file anew through a temporary neighbour, so a reader never sees
// it half-written.
void rewrite(const std::string& path, const std::string& content) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  if (ok) ::rename(tmp.c_str(), path.c_str());
  else ::unlink(tmp.c_str());
}

// Points a symbolic link at target, replacing whatever link or file has the name.
bool placeLink(const std::string& link, const std::string& target) {
  std::string tmp = link + ".lampsim-" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  if (::symlink(target.c_str(), tmp.c_str()) != 0) return false;
  if (::rename(tmp.c_str(), link.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return false;
  }
  return true;
}

// Removes the link only if it still points at this board's pty.
void removeLink(const std::string& link, const std::string& target) {
  char buf[4096];
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  settings s;
  if (int r = parseArgs(argc, argv, s); r != 0) return r == 1 ? 0 : 2;

  // The signals that end the board are taken by sigwait below; the board's
  // thread inherits the mask. A shell may have started us with SIGINT ignored
  // (a background job): Ctrl-C should still stop the board.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    ::signal(sig, SIG_DFL);
    sigaddset(&stops, sig);
  }
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  int recordFd = -1;
  if (!s.record.empty()) {
    recordFd = ::open(s.record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (recordFd < 0) {
      say(2, "lampsim: не могу писать " + s.record + ": " + std::strerror(errno) + "\n");
      return 1;
    }
  }

  lampsim::Board board(s.cfg);
  const std::string& pty = board.path();
  if (pty.empty()) {
    say(2, "lampsim: не удалось создать псевдотерминал\n");
    return 1;
  }
  bool colour = s.colour == settings::always || (s.colour == settings::autoColour && ::isatty(1));
  const std::string tag = colour ? "\x1b[2m[симулятор]\x1b[0m " : "[симулятор] ";
  auto lampLine = [&](const std::string& state) {
    look l = lookOf(state);
    if (colour) return tag + "лампа: " + l.ansi + " " + l.word + " \x1b[0m\n";
    return tag + "лампа: " + l.word + "\n";
  };

  if (!s.stateFile.empty()) rewrite(s.stateFile, "off\n");
  board.onReceive = [&](const lampsim::Bytes& b) {
    if (recordFd < 0) return;
    [[maybe_unused]] auto n = ::write(recordFd, b.data(), b.size());
  };
  board.onChange = [&](const lampsim::change& c) {
    if (!s.stateFile.empty()) rewrite(s.stateFile, c.state + "\n");
    say(1, lampLine(c.state));
  };
  // The close gets an empty line before it: it often comes right behind a
  // prompt that has no line end of its own (quorvel's Enter pause).
  board.onPort = [&](bool open) {
    say(1, open ? tag + "порт открыт\n" : "\n" + tag + "порт закрыт\n");
  };

  if (!s.link.empty() && !placeLink(s.link, pty)) {
    say(2, "lampsim: не могу сделать ссылку " + s.link + ": " + std::strerror(errno) + "\n");
    return 1;
  }

  say(1, pty + "\n");
  say(1, tag + "плата на " + (s.link.empty() ? pty : s.link + " → " + pty) + ", диалект " +
             lampsim::nameOf(s.cfg.kind) + "; лампа не горит\n");

  int sig = 0;
  while (::sigwait(&stops, &sig) != 0) {
  }

  board.unplug();
  if (!s.link.empty()) removeLink(s.link, pty);
  if (recordFd >= 0) ::close(recordFd);
  return 0;
}
