#include "repl.h"

#include <array>

#include "platform.h"
#include "render.h"
#include "sent.h"
#include "text.h"
#include "timing.h"

namespace quorvel {

namespace {

constexpr auto answerWindow = timing::Millis(700);
constexpr std::string_view prompt = "> ";
constexpr std::string_view rawPrefix = ":raw ";
constexpr std::array<std::string_view, 4> exitWords = {":q", "exit", ":quit", ":выход"};

constexpr std::array<const char*, 5> help = {
    "Режим ручного ввода. Пишите команду и Enter — она уйдёт на плату.",
    "  \\n и \\r — перевод строки, \\xNN — байт (например \\x00)",
    "  пустая строка — отправить только перевод строки",
    "  :raw ТЕКСТ  — отправить ровно так, без перевода строки в конце",
    "  :выход      — закончить",
};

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
  for (const char* text : help) log.Printf("%s", text);
  log.Printf("");

  for (;;) {
    platform::writeOut(prompt);
    std::string line = readLine();
    // Only the end of input gives an empty text: a typed empty line still
    // carries its line feed.
    if (line.empty()) return;

    auto command = typedCommand(line);
    if (!command) return;

    log.Printf("→ %s", quote(*command));
    if (auto failed = writeFailure(port.Write(*command), command->size())) {
      log.Printf("не отправилось: %v", *failed);
      continue;
    }
    auto answer = port.Read(answerWindow);
    if (!answer.empty()) log.Printf("← %s", quote(answer));
  }
}

}  // namespace quorvel
