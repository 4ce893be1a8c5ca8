// lampsim: the simulated lamp board as a command, for the demo and for trying
// quorvel by hand. It makes a pseudo-terminal, prints the path to open as the
// port on its first line, and then shows on its own lines what the lamp does.
#include <fcntl.h>
#include <getopt.h>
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
#include "platform.h"
#include "serial.h"
#include "text.h"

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
    "  --lamp-delay МС    лампа меняется через столько миллисекунд после своей\n"
    "                     команды (по умолчанию 0: сразу)\n"
    "  --baud N           скорость UART платы; на другой скорости линии плата и порт\n"
    "                     читают байты друг друга так, как их разобрал бы UART на\n"
    "                     своей скорости: мусор, байтов больше или меньше, чем\n"
    "                     послано (по умолчанию 0: любая скорость, байты как есть)\n"
    "  --flood Б/С        пока порт открыт, плата сама шлёт столько байт в\n"
    "                     секунду строк \"NOISE …\" (по умолчанию 0: молчит)\n"
    "  --deaf-after N     приняв N байт, плата перестаёт читать линию\n"
    "                     (зависшая прошивка; 0 — не читает вовсе)\n"
    "  --echo             линия сразу возвращает в порт каждый посланный байт\n"
    "                     (заглушка-петля, модем с включённым эхом, полудуплексный\n"
    "                     адаптер RS-485); плата их тоже слышит\n"
    "  --reset-on-open    открытие порта (подъём DTR) перезагружает плату, как\n"
    "                     Arduino: лампа гаснет, через --boot МС плата оживает и\n"
    "                     здоровается (--greeting, по умолчанию \"LAMP ready\\r\\n\";\n"
    "                     --greet-after тогда не действует); принятое до этого\n"
    "                     пропадает\n"
    "  --boot МС          сколько плата загружается после открытия (по умолчанию 1000)\n"
    "  --strict           действует только одна точная форма команды: words и silent —\n"
    "                     слово с CR LF (с одним LF — нет), letters — буква с LF\n"
    "                     сразу после неё (одна буква или буква с CR LF — нет)\n"
    "  --link ПУТЬ        держать по этому пути ссылку на порт (заменяет только\n"
    "                     символическую ссылку; удаляется при выходе)\n"
    "  --record ФАЙЛ      дописывать в файл каждый принятый байт\n"
    "  --state ФАЙЛ       переписывать файл при каждой смене света (off, red, green,\n"
    "                     blue, yellow, white); устройство или FIFO не заменяется,\n"
    "                     а пишется на месте (FIFO — только когда его читают)\n"
    "  --color КОГДА      цвет в выводе: auto (если вывод — терминал), always, never\n"
    "  -h, --help         эта справка\n";

// The greeting of a board that resets on open, when none is given.
const char* const bootGreeting = "LAMP ready\r\n";

struct settings {
  lampsim::config cfg;
  bool greetingGiven = false;
  std::string link, record, stateFile;
  enum { autoColour, always, never } colour = autoColour;
};

// One whole line to standard output (fd 1) or standard error (2), through
// the console runtime's writers; the board's thread and the main one each
// write, so lines never interleave.
void say(int fd, const std::string& text) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  if (fd == 2) console::platform::writeErr(text);
  else console::platform::writeOut(text);
}

// A count: a plain decimal from 0 to 999999999.
template <typename T>
bool parseCount(const char* s, T& out) {
  auto v = text::parseSignedDecimal(s);
  if (!v || *v < 0 || *v > 999'999'999) return false;
  out = static_cast<T>(*v);
  return true;
}

// A count of milliseconds, as parseCount reads it.
bool parseMillis(const char* s, std::chrono::milliseconds& out) {
  long long v = 0;
  if (!parseCount(s, v)) return false;
  out = std::chrono::milliseconds(v);
  return true;
}

int bad(const std::string& why) {
  say(2, "lampsim: " + why + "\n(lampsim --help — справка)\n");
  return 2;
}

enum optionId {
  dialectOpt = 1,
  greetingOpt,
  greetAfterOpt,
  delayOpt,
  lampDelayOpt,
  baudOpt,
  floodOpt,
  deafAfterOpt,
  echoOpt,
  resetOnOpenOpt,
  bootOpt,
  strictOpt,
  linkOpt,
  recordOpt,
  stateOpt,
  colorOpt
};

constexpr option longOptions[] = {
    {"dialect", required_argument, nullptr, dialectOpt},
    {"greeting", required_argument, nullptr, greetingOpt},
    {"greet-after", required_argument, nullptr, greetAfterOpt},
    {"delay", required_argument, nullptr, delayOpt},
    {"lamp-delay", required_argument, nullptr, lampDelayOpt},
    {"baud", required_argument, nullptr, baudOpt},
    {"flood", required_argument, nullptr, floodOpt},
    {"deaf-after", required_argument, nullptr, deafAfterOpt},
    {"echo", no_argument, nullptr, echoOpt},
    {"reset-on-open", no_argument, nullptr, resetOnOpenOpt},
    {"boot", required_argument, nullptr, bootOpt},
    {"strict", no_argument, nullptr, strictOpt},
    {"link", required_argument, nullptr, linkOpt},
    {"record", required_argument, nullptr, recordOpt},
    {"state", required_argument, nullptr, stateOpt},
    {"color", required_argument, nullptr, colorOpt},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// One option's value into the settings; 0, or 2 with the message printed.
// A switch has no value (nullptr).
int take(int id, const char* value, settings& s) {
  const std::string v = value ? value : "";
  switch (id) {
    case dialectOpt:
      if (auto d = lampsim::dialectNamed(v)) s.cfg.kind = *d;
      else return bad("нет такого диалекта: " + v);
      break;
    case greetingOpt: {
      auto bytes = text::unescape(v);
      s.cfg.greeting.assign(bytes.begin(), bytes.end());
      s.greetingGiven = true;
      break;
    }
    case greetAfterOpt:
      if (!parseMillis(value, s.cfg.greetAfter)) return bad("--greet-after: нужно число миллисекунд");
      break;
    case delayOpt:
      if (!parseMillis(value, s.cfg.answerDelay)) return bad("--delay: нужно число миллисекунд");
      break;
    case lampDelayOpt:
      if (!parseMillis(value, s.cfg.lampDelay)) return bad("--lamp-delay: нужно число миллисекунд");
      break;
    case baudOpt:
      if (!parseCount(value, s.cfg.baud)) return bad("--baud: нужна скорость в бодах (0 — любая)");
      break;
    case floodOpt:
      if (!parseCount(value, s.cfg.floodRate)) return bad("--flood: нужно число байт в секунду");
      break;
    case deafAfterOpt: {
      std::size_t n = 0;
      if (!parseCount(value, n)) return bad("--deaf-after: нужно число байт");
      s.cfg.deafAfter = n;
      break;
    }
    case echoOpt: s.cfg.echo = true; break;
    case resetOnOpenOpt: s.cfg.resetOnOpen = true; break;
    case bootOpt:
      if (!parseMillis(value, s.cfg.bootTime)) return bad("--boot: нужно число миллисекунд");
      break;
    case strictOpt: s.cfg.strict = true; break;
    case linkOpt: s.link = v; break;
    case recordOpt: s.record = v; break;
    case stateOpt: s.stateFile = v; break;
    case colorOpt:
      if (v == "auto") s.colour = settings::autoColour;
      else if (v == "always") s.colour = settings::always;
      else if (v == "never") s.colour = settings::never;
      else return bad("--color: auto, always или never");
      break;
  }
  return 0;
}

// 0: go on; 1: help shown; 2: bad usage (message printed). Long options as
// getopt_long takes them: --name value or --name=value, and unambiguous
// abbreviations; -h, --help and -help for the help.
int parseArgs(int argc, char** argv, settings& s) {
  ::opterr = 0;  // the messages below are the board's own, in Russian
  int id;
  while ((id = ::getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
    if (id == 'h') {
      say(1, helpText);
      return 1;
    }
    if (id == ':') return bad(std::string("у ") + argv[::optind - 1] + " нет значения");
    if (id == '?') return bad(std::string("неизвестный параметр ") + argv[::optind - 1]);
    if (int r = take(id, ::optarg, s); r != 0) return r;
  }
  if (::optind < argc) return bad(std::string("неизвестный параметр ") + argv[::optind]);
  if (s.cfg.resetOnOpen && !s.greetingGiven) s.cfg.greeting = bootGreeting;
  return 0;
}

struct look {
  const char* word;
  const char* ansi;  // background and text colour
};

look lookOf(lampsim::lamp state) {
  switch (state) {
    case lampsim::lamp::red: return {"КРАСНЫЙ", "\x1b[1;97;41m"};
    case lampsim::lamp::green: return {"ЗЕЛЁНЫЙ", "\x1b[1;30;42m"};
    case lampsim::lamp::blue: return {"СИНИЙ", "\x1b[1;97;44m"};
    case lampsim::lamp::yellow: return {"ЖЁЛТЫЙ", "\x1b[1;30;43m"};
    case lampsim::lamp::white: return {"БЕЛЫЙ", "\x1b[1;30;107m"};
    case lampsim::lamp::off: break;
  }
  return {"ПОГАСЛА", "\x1b[97;100m"};
}

// Writes the state file. A plain file, or none yet, is written anew through
// a temporary neighbour renamed over it, so a reader never sees it
// half-written. Anything else found there (through a symbolic link too) is
// written in place and never replaced: a device such as /dev/null, or a
// FIFO, which is skipped while nobody reads it rather than waited for. A
// folder is left alone.
void rewrite(const std::string& path, const std::string& content) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return;
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;  // no reader on the FIFO, or no right: the state is not shown there
    [[maybe_unused]] auto n = ::write(fd, content.data(), content.size());
    ::close(fd);
    return;
  }
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

// Points a symbolic link at target, replacing a symbolic link of that name
// (or nothing); anything else there is left alone: "" or why not, in Russian.
std::string placeLink(const std::string& link, const std::string& target) {
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
    return "там уже лежит не ссылка, а " + std::string(S_ISDIR(st.st_mode) ? "папка" : "файл") +
           "; --link заменяет только символическую ссылку";
  std::string tmp = link + ".lampsim-" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  if (::symlink(target.c_str(), tmp.c_str()) != 0) return serial::SystemMessage(errno);
  if (::rename(tmp.c_str(), link.c_str()) != 0) {
    std::string why = serial::SystemMessage(errno);
    ::unlink(tmp.c_str());
    return why;
  }
  return {};
}

// Removes the link only if it still points at this board's pty.
void removeLink(const std::string& link, const std::string& target) {
  char buf[4096];
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

// The signals that end the board, blocked here so that sigwait takes them;
// the board's thread inherits the mask. A shell may have started us with
// SIGINT ignored (a background job): Ctrl-C should still stop the board.
sigset_t blockStops() {
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    ::signal(sig, SIG_DFL);
    sigaddset(&stops, sig);
  }
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  return stops;
}

// What the board shows and keeps while it runs: the lamp's lines, the port's
// comings and goings, the record of bytes and the state file.
void report(lampsim::Board& board, const settings& s, int recordFd, const std::string& tag, bool colour) {
  auto lampLine = [tag, colour](lampsim::lamp state) {
    look l = lookOf(state);
    if (colour) return tag + "лампа: " + l.ansi + " " + l.word + " \x1b[0m\n";
    return tag + "лампа: " + l.word + "\n";
  };
  if (!s.stateFile.empty()) rewrite(s.stateFile, "off\n");
  board.onReceive = [recordFd](const lampsim::Bytes& b) {
    if (recordFd < 0) return;
    [[maybe_unused]] auto n = ::write(recordFd, b.data(), b.size());
  };
  board.onChange = [stateFile = s.stateFile, lampLine](const lampsim::change& c) {
    if (!stateFile.empty()) rewrite(stateFile, std::string(lampsim::nameOf(c.state)) + "\n");
    say(1, lampLine(c.state));
  };
  // The close gets an empty line before it: it often comes right behind a
  // prompt that has no line end of its own (quorvel's Enter pause).
  board.onPort = [tag](bool open) { say(1, open ? tag + "порт открыт\n" : "\n" + tag + "порт закрыт\n"); };
  board.onMisheard = [tag, baud = s.cfg.baud](std::uint32_t speed) {
    say(1, tag + "линия на скорости " + std::to_string(speed) + ", плата понимает только " +
               std::to_string(baud) + ": принятое для неё мусор\n");
  };
}

}  // namespace

int main(int argc, char** argv) {
  settings s;
  if (int r = parseArgs(argc, argv, s); r != 0) return r == 1 ? 0 : 2;
  sigset_t stops = blockStops();

  int recordFd = -1;
  if (!s.record.empty()) {
    recordFd = ::open(s.record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (recordFd < 0) {
      say(2, "lampsim: не могу писать " + s.record + ": " + serial::SystemMessage(errno) + "\n");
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
  report(board, s, recordFd, tag, colour);

  if (!s.link.empty()) {
    if (std::string why = placeLink(s.link, pty); !why.empty()) {
      say(2, "lampsim: не могу сделать ссылку " + s.link + ": " + why + "\n");
      return 1;
    }
  }

  say(1, pty + "\n");
  std::string traits = s.cfg.baud ? ", скорость " + std::to_string(s.cfg.baud) : "";
  if (s.cfg.strict) traits += ", строгая";
  if (s.cfg.echo) traits += ", эхо";
  if (s.cfg.resetOnOpen) traits += ", сброс при открытии";
  say(1, tag + "плата на " + (s.link.empty() ? pty : s.link + " → " + pty) + ", диалект " +
             lampsim::nameOf(s.cfg.kind) + traits + "; лампа не горит\n");

  int sig = 0;
  while (::sigwait(&stops, &sig) != 0) {
  }

  board.unplug();
  if (!s.link.empty()) removeLink(s.link, pty);
  if (recordFd >= 0) ::close(recordFd);
  return 0;
}
