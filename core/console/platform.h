// The platform seam of the program: standard streams, the log file and the
// process start. platform_windows.cpp and platform_posix.cpp implement it;
// nothing else in the program knows which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial.h"

namespace console::platform {

// Once at start, before anything else. POSIX opens /dev/null on any of the
// descriptors 0, 1 and 2 that the program was started without, so neither
// the log nor the port can take a standard stream's place; it ignores
// SIGPIPE, so a vanished reader of standard output can't kill the run, and
// SIGXFSZ, so a file-size limit (ulimit -f) fails the log's writes as a full
// disk would instead of killing the run with the port held; and
// it ends the run on SIGINT, SIGTERM, SIGHUP and SIGQUIT by releasing the
// open port (see serial's ReleaseOpenPorts) and dying of the same signal.
// Windows sets up the console event handler that waits for a line to be out.
void init();

// Held around one message line on its way to the log and the console: what
// ends a run from outside (Ctrl+C, a closed terminal or console window, a
// termination request) waits until the line is in both, so a line the
// console shows is never missing from the log, and acts right after. A
// line that takes longer than a second (a stalled reader of standard
// output) is not waited for beyond that.
void holdInterrupts();
void releaseInterrupts();

// UTF-8 text to standard output / standard error, whole, unbuffered. A
// Windows console gets it as UTF-16 so Cyrillic shows under any code page;
// a pipe or a file gets the bytes unchanged. Failures are ignored.
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// What reading the console keeps from one read to the next (Windows reads
// it as UTF-16 and hands out UTF-8; a POSIX terminal keeps its own). Owned
// by console::input, which clears it together with its own buffer.
struct consoleInput {
  std::string ahead{};         // converted from the console, not yet handed out
  char16_t heldSurrogate = 0;  // a high surrogate that ended one read, waiting for its partner
  bool ended = false;          // Ctrl+Z typed: the end of input once ahead is out
};

// Up to cap bytes of standard input as UTF-8 (a Windows console is read as
// UTF-16 and converted). 0 at end of input. On a Windows console a line that
// starts with Ctrl+Z is the end of input, as in cmd. A terminal or console
// whose read fails is gone (its window was closed: POSIX reads give EIO):
// the run ends there as a hang-up ends it (POSIX: the open port is released
// and the program dies of SIGHUP; Windows: as after the console's close
// event). Other failures (a folder as standard input) count as the end.
std::size_t readIn(consoleInput& kept, char* buf, std::size_t cap);

// What discardTypedInput did: piped or redirected input is left untouched;
// at a terminal or console the keys typed and not yet read are dropped, and
// it tells whether there were any.
enum class typeAhead { untouched, nothingTyped, dropped };

// When standard input is a person at a terminal or console, throws away
// whatever was typed and not yet read (keys pressed while the rows were
// going), a line still being typed included.
typeAhead discardTypedInput(consoleInput& kept);

// The log file: created or opened, readable and writable, 0666 before umask,
// and held for this run alone: a second run in the same folder can't open
// it for writing (POSIX: an exclusive flock; Windows: others may only read
// it). Not emptied here: emptyFile does that once the caller has kept what
// it must of the old content. Only a plain file is written:
// a link (symbolic link, reparse point, a file with a second name) or
// anything that is no regular file is refused and left as it is.
using File = std::intptr_t;
std::expected<File, serial::Error> createFile(const std::string& name);
// Writes all of text; the error of a write that failed, if one did.
std::optional<serial::Error> writeFile(File f, std::string_view text);
void closeFile(File f);
// Empties the file; the next write goes to its start.
std::optional<serial::Error> emptyFile(File f);
// Cuts the file back to its first size bytes (what a failed write left
// behind them goes); the next write goes right after them.
std::optional<serial::Error> cutFile(File f, std::uint64_t size);
// Up to cap bytes of the file from offset; 0 at its end.
std::expected<std::size_t, serial::Error> readFileAt(File f, std::uint64_t offset, char* buf,
                                                     std::size_t cap);
// A file made anew under a name nothing has: nothing when the name is taken
// (never overwritten, a link never followed).
std::expected<std::optional<File>, serial::Error> createNewFile(const std::string& name);
void removeFile(const std::string& name);
// When the file was last written, in local time.
struct stamp {
  int year, month, day, hour, minute, second;
};
std::optional<stamp> modifiedAt(File f);

// True when the open file has no name left: it, or its folder, was deleted
// while the run wrote it, so there is nothing to send.
bool fileGone(File f);

// The working folder, where the log is written, as the closing line names
// it: the folder the program lies in (where a technician who double-clicked
// it looks for the log; also when that can't be told but the folder has a
// name), another folder, named by its full path, or a folder whose path is
// longer than the system will give (then nothing is known but that it is the
// working folder).
struct workingFolder {
  enum class kind { besideProgram, named, unnamed };
  kind where = kind::besideProgram;
  std::string path{};  // the full path when named
};
workingFolder whereIsWorkingFolder();

// Whether the open file still has the name it was opened under (a relative
// name in the working folder). Nothing when it has, or when that can't be
// told; else where the file is now (its full path as the system gives it),
// when the system can say.
struct moved {
  std::optional<std::string> to{};
};
std::optional<moved> movedFrom(File f, const std::string& name);

// What the program's console says about who started it: whether a person
// is there (standard input and standard error are a console or terminal),
// and how many processes share the console (Windows: 1 when the window was
// made for this process alone, as when it was double-clicked or had a file
// dropped on it; nothing where that can't be told).
struct consoleFacts {
  bool interactive = false;
  std::optional<unsigned> processes{};
};
consoleFacts aboutConsole();

// Why createFile refused a name, in the words of the can't-write note.
namespace refused {
inline constexpr const char* link = "это ссылка на другой файл, а по ссылкам я не пишу";
inline constexpr const char* notAFile = "это не обычный файл";
inline constexpr const char* folder = "это папка, а не файл";
inline constexpr const char* taken = "его уже ведёт другой запущенный quorvel";
inline constexpr const char* hardLink =
    "у этого файла есть и другое имя (жёсткая ссылка), а по ссылкам я не пишу";
}  // namespace refused

}  // namespace console::platform
