#include "repl.h"

#include <array>

#include "console.h"
#include "logtexts.h"
#include "platform.h"
#include "render.h"
#include "sent.h"
#include "text.h"
#include "timing.h"

namespace quorvel {

using console::lastLineCut;
using console::maxLine;
using console::readLine;
namespace platform = console::platform;

namespace {

constexpr auto answerWindow = timing::Millis(700);
constexpr std::string_view prompt = "> ";
constexpr std::string_view rawPrefix = ":raw ";
constexpr std::array<std::string_view, 4> exitWords = {":q", "exit", ":quit", ":выход"};

constexpr const auto& help = texts::replHelp;

}  // namespace

std::optional<serial::Bytes> typedCommand(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  auto trimmed = text::trimSpace(line);
  for (auto word : exitWords)
    if (trimmed == word) return std::nullopt;

  if (line.starts_with(rawPrefix)) return unescape(line.substr(rawPrefix.size()));
  auto command = unescape(line);
  command.push_back(0x0A);
  return command;
}

void repl(logger& log, serial::Port& port) {
  log.Printf("");
  for (std::string_view text : help) log.Printf("%s", text);
  log.Printf("");

  for (;;) {
    platform::writeOut(prompt);
    std::string line = readLine();
    // Only the end of input gives an empty text: a typed empty line still
    // carries its line feed.
    if (line.empty()) return;

    auto command = typedCommand(line);
    if (!command) return;

    if (lastLineCut()) log.Printf(texts::replCut, maxLine);
    log.Printf(texts::replSent, quote(*command));
    const auto written = port.Write(*command);
    if (auto failed = writeFailure(written, command->size())) {
      log.Printf(texts::notSent, *failed);
      if (partialWrite(written, command->size())) log.Printf(texts::replPartial);
      continue;
    }
    // A port that stopped answering is said; the mode goes on, and the
    // next command says what the port does then.
    auto answer = receive(port, answerWindow);
    if (!answer.bytes.empty()) log.Printf(texts::replAnswer, renderedWindow(answer));
    if (answer.err) log.Printf(texts::portStopped, *answer.err);
  }
}

}  // namespace quorvel
