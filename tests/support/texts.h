// The program's fixed texts as the end-to-end tests expect to see them, kept
// in one place so every suite checks the same words.
#pragma once

#include <string>
#include <vector>

namespace support {

// The advice for a port another program holds, on every system.
inline const std::string busyAdvice =
    "Порт занят другой программой. Закройте утилиту подсветки от вендора (или её службу) и "
    "запустите снова — держать порт могут только двое сразу, и мы вторые.";

// The Enter pause's prompt: console only, no line end after it.
inline const std::string enterPrompt = "\nНажмите Enter, чтобы закрыть окно…";
// The same prompt answered by the end of input: its line is then ended.
inline const std::string enterPromptAtEnd = enterPrompt + "\n";

// The last two log lines of a sweep or of manual mode.
inline const std::vector<std::string> closingLines = {
    "",
    "Готово. Рядом с программой лежит quorvel.log — пришлите его.",
};

// The sweep's fixed lines: the banner with the empty lines around it, the
// closing question, and what a silent greeting window gives.
inline const std::vector<std::string> sweepBanner = {
    "",
    std::string(69, '='),
    " СМОТРИТЕ НА ЛАМПУ. Сейчас пойдут команды, по одной в секунду.",
    " Запомните номер, на котором свет поменялся — цвет, яркость, что угодно.",
    " В конце я спрошу номер.",
    std::string(69, '='),
    "",
};
inline const std::vector<std::string> sweepQuestion = {
    "",
    "Перебор закончен. На каком номере поменялся свет?",
    "(если ни на каком — просто нажмите Enter)",
};
inline const std::string silentGreeting =
    "Молчит. Это нормально: большинство таких прошивок ничего не печатают.";

// What a sweep records when row 26 is named on the words board: its red word.
inline const std::string redRecorded =
    "ЗАПИСАНО: лампа отвечает на [слово] RED → \"RED..\"  [52 45 44 0D 0A]";

// A sweep whose 26 names a row that never went out: nothing is recorded.
inline const std::string row26NotRecorded =
    "НЕ ЗАПИСАНО: команда 26 не ушла в порт (под ней «не отправилось»), свет поменялся не от неё.";

// A sweep in which no row went out: nothing is asked, these lines say why.
inline std::vector<std::string> nothingSentLines(const std::string& port) {
  return {"", "Ни одна команда не ушла в порт " + port + " — спрашивать про лампу нечего.",
          "Проверьте, что кабель лампы вставлен в кассу, и запустите программу снова."};
}

// Manual mode's help, with the empty lines around it.
inline const std::vector<std::string> replHelp = {
    "",
    "Режим ручного ввода. Пишите команду и Enter — она уйдёт на плату.",
    "  \\n и \\r — перевод строки, \\xNN — байт (например \\x00)",
    "  пустая строка — отправить только перевод строки",
    "  :raw ТЕКСТ  — отправить ровно так, без перевода строки в конце",
    "  :выход      — закончить",
    "",
};

}  // namespace support
