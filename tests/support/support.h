// Test helpers: run a built program the way a technician does (command line,
// standard input, standard output, the working directory's quorvel.log) and
// look at what it did.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The built programs (set by CMake).
std::string quorvelBin();  // build/native/quorvel
std::string lampsimBin();  // build/native/lampsim
std::string quorvelExe();  // build/windows64/quorvel.exe

struct runSpec {
  std::vector<std::string> args{};           // args[0] is the program
  std::string input{};                       // written to standard input...
  bool closeInput = true;                    // ...which is then closed (else left open until exit)
  std::string cwd{};                         // working directory ("" = current)
  std::vector<std::string> env{};            // extra NAME=value entries
  std::chrono::milliseconds timeout{60000};  // the process is killed after this

  // Faults played on the running program. Each is triggered once its
  // standard output holds the given text (empty: never).
  std::string closeOutputAt{};               // the reader of standard output goes away: the pipe is closed
  std::string signalAt{};                    // `signal` is sent to the program...
  std::chrono::milliseconds signalDelay{0};  // ...this long after the text appeared
  int signal = 0;
  bool noInput = false;          // the program starts with no standard input at all (descriptor 0 closed)
  bool noOutput = false;         // ...or with no standard output (descriptor 1 closed; nothing is collected)
  std::string inputFile{};       // standard input read from this file instead (such as /dev/zero)
  std::string user{};            // run as this user (its own group, no others); needs root
  long long fileSizeLimit = -1;  // RLIMIT_FSIZE for the program, SIGXFSZ ignored: writes past it fail (EFBIG)
  // The reader of standard output stops reading (but keeps the pipe open)
  // once this text has appeared, until the program has ended; the pipe then
  // holds outputPipeSize bytes at most (0: the system's default).
  std::string stallOutputAt{};
  int outputPipeSize = 0;
  // The input is given only once standard output holds this text (empty: at
  // once), after a stall at the same text has begun.
  std::string inputAt{};
  // The signal is sent, signalDelay later, once the output is stalled and
  // the program sits in a write to it (instead of at signalAt).
  bool signalWhenOutputFull = false;
  // Called, from run()'s thread, with all standard output so far each time
  // more of it arrives: for faults the test plays itself (pulling the board).
  std::function<void(std::string_view out)> watch{};
};

struct runResult {
  int status = -1;  // exit status, or -1 when killed by a signal / timeout
  int signal = 0;   // the signal that ended it, if any
  bool timedOut = false;
  std::string out, err;  // everything written to standard output / error
  double wallSeconds = 0;
  double cpuSeconds = 0;           // user + system of the child
  long peakResidentKiB = 0;        // the child's peak resident memory (wait4's ru_maxrss)
  double afterSignalSeconds = -1;  // from sending `signal` to the program's end; -1 when none was sent
};

// Runs the program to its end (or the timeout), feeding and collecting the
// streams concurrently so no pipe fills up.
runResult run(const runSpec& how);

// A fresh directory under /tmp, removed with everything in it at the end.
// One that can't be made ends the test program with a message: every test
// that asks for one would otherwise work in the wrong place.
class tempDir {
 public:
  tempDir();
  ~tempDir();
  tempDir(const tempDir&) = delete;
  tempDir& operator=(const tempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The whole content of a file in the directory, or nothing if unreadable.
  std::optional<std::string> read(const std::string& name) const;
  void write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

// The whole content of a file, or nothing if unreadable.
std::optional<std::string> readFile(const std::string& path);

// Lines of text split at LF (a final line without LF is kept).
std::vector<std::string> lines(const std::string& text);

// Bytes as upper-case hexadecimal pairs separated by blanks ("52 0A"), for
// comparisons whose failures a person can read.
std::string hex(const std::vector<std::uint8_t>& bytes);
std::string hex(const std::string& bytes);
// The bytes of a text, as the board's byte strings.
std::vector<std::uint8_t> bytesOf(std::string_view text);

// A run of the built quorvel on port (usually a simulated board's), working in
// dir, with more options after "-port" and the given standard input.
runSpec quorvelOn(const std::string& port, const tempDir& dir, std::vector<std::string> options,
                  std::string input = {}, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The lines from the one that reports the open port ("Открыт …") on: the port
// list before it depends on the machine. Empty when no port was opened.
std::vector<std::string> fromOpen(const std::string& text);

// The parts one after another.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts);

// The built quorvel (native or .exe) as a technician has it: lying in the
// folder it is started in, beside its log, as when it is double-clicked
// there. run() and the Wine runs start the build's quorvel so whenever they
// are given a working folder: from a hard link to it in that folder. The
// build's own path when the link can't be made. A test that wants the
// program elsewhere starts it by another path (a link of its own).
std::string besideItsLog(const std::string& program, const std::string& folder);

// The line settings of a port (a pseudo-terminal) as a program that opens
// it sees them; nothing when it can't be opened or read.
std::optional<termios> lineSettings(const std::string& path);
// Changes the line's settings at once: change is applied to the current
// ones. False when they can't be read or set.
bool changeLineSettings(const std::string& path, const std::function<void(termios&)>& change);

// A port as quorvel holds it, opened by a test itself: a pseudo-terminal's
// slave (the simulated board's), raw, closed with the object.
class rawPort {
 public:
  explicit rawPort(const std::string& path);
  ~rawPort();
  rawPort(const rawPort&) = delete;
  rawPort& operator=(const rawPort&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close();
  // The whole text written at once; false when it was not.
  bool write(std::string_view s);
  // Reads until n bytes have come or the time is up.
  std::string read(std::size_t n, std::chrono::milliseconds within);
  // Sets both directions of the line to baud (any speed); false when the
  // line refuses it.
  bool setSpeed(std::uint32_t baud);

 private:
  int fd_;
};

// How many times what occurs in text, overlapping ones counted.
std::size_t count(std::string_view text, std::string_view what);

// A sweep's numbered row line ("  7. [буква] …", " 38. [цвет] …").
bool isRowLine(std::string_view line);

// The number of the first row of a sweep's log whose command did not go out
// (its row line followed by the failed-send line), or 0 when every one did.
// A port that has stopped taking commands takes none after: a row after that
// one which went out fails the test, and so does a failed-send line that
// gives no reason.
int rowsFailFrom(const std::vector<std::string>& log);

}  // namespace support
