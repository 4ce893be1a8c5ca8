// The fixed lines quorvel writes to its run log, and the printf-style formats
// of the lines that carry values. quorvel prints from here and quorvel-report
// reads logs by these same texts, so the writer and the reader can't drift
// apart. The console-only texts (prompts, notes) stay with their code.
#pragma once

#include <array>
#include <string_view>

namespace quorvel::texts {

// The port-list stage.
inline constexpr std::string_view listFailed = "список портов из реестра не прочитался: %v";
inline constexpr std::string_view registryEmpty = "В реестре пусто — пробую открыть COM1…COM32 по очереди.";
// The same two lines where the list comes from the kernel (Linux): a
// technician there has no registry to look at.
inline constexpr std::string_view listFailedSysfs = "список портов не прочитался: %v";
inline constexpr std::string_view sysfsEmpty =
    "Система не показала ни одного порта — пробую открыть COM1…COM32 по очереди.";
// Which pair a build speaks: quorvel's portListSource() tells.
struct listSource {
  std::string_view failed, empty;
};
inline constexpr listSource registryList = {listFailed, registryEmpty};
inline constexpr listSource sysfsList = {listFailedSysfs, sysfsEmpty};
inline constexpr std::string_view portsFound = "Найденные порты:";
inline constexpr std::string_view portLine = "  %-6s %s";
inline constexpr std::array<std::string_view, 4> noPorts = {
    "Последовательных портов не найдено вообще.",
    "Проверьте в Диспетчере устройств раздел «Порты (COM и LPT)»:",
    "если там жёлтый значок — не установлен драйвер CH340.",
    "Если порт там есть, запустите так:  quorvel.exe -port COM7",
};
inline constexpr std::string_view nothingToTry =
    "Нечего пробовать. Укажите порт руками:  quorvel.exe -port COM7";
inline constexpr std::string_view taking = "Беру %s. Если это не лампа, запустите с -port COM<номер>.";

// Opening the port.
inline constexpr std::string_view openFailed = "не удалось открыть %s: %v";
inline constexpr std::string_view opened = "Открыт %s на %d бод.";

// The one-shot send.
inline constexpr std::string_view sending = "Отправляю %s";
inline constexpr std::string_view notSent = "не отправилось: %v";
inline constexpr std::string_view answer = "Ответ: %s";

// The sweep.
inline constexpr std::string_view listening = "Слушаю %d секунд — плата обычно здоровается при включении.";
inline constexpr std::string_view silent =
    "Молчит. Это нормально: большинство таких прошивок ничего не печатают.";
inline constexpr std::string_view greeted = "ПЛАТА ОТВЕТИЛА: %s";
inline constexpr std::string_view greetedNote = "Это самое важное, что тут может быть — пришлите эту строку.";
inline constexpr std::string_view rule =
    "=====================================================================";
inline constexpr std::array<std::string_view, 3> banner = {
    " СМОТРИТЕ НА ЛАМПУ. Сейчас пойдут команды, по одной в секунду.",
    " Запомните номер, на котором свет поменялся — цвет, яркость, что угодно.",
    " В конце я спрошу номер.",
};
inline constexpr std::string_view lightingFirst =
    "Ищу выключение. Сначала зажгу лампу, чтобы было что гасить.";
inline constexpr std::string_view row = "%3d. [%s] %-22s %s";
inline constexpr std::string_view rowNotSent = "     не отправилось: %v";
inline constexpr std::string_view rowAnswer = "     ← ответ: %s";
inline constexpr std::string_view question = "Перебор закончен. На каком номере поменялся свет?";
inline constexpr std::string_view questionHint = "(если ни на каком — просто нажмите Enter)";

// The verdict.
inline constexpr std::string_view recorded = "ЗАПИСАНО: лампа отвечает на [%s] %s → %s";
inline constexpr std::string_view recordedNote = "Этого достаточно, чтобы касса научилась ей управлять.";
inline constexpr std::string_view ownWords = "ЗАПИСАНО (своими словами): %s";
inline constexpr std::string_view nothingChanged = "Ничего не поменялось.";
inline constexpr std::string_view offNothing1 =
    "Тогда у этой прошивки, похоже, нет выключения — она гаснет только";
inline constexpr std::string_view offNothing2 =
    "от сброса платы. Это тоже рабочий ответ: касса умеет дёрнуть DTR.";
inline constexpr std::string_view offNothing3 = "Попробуйте ещё вручную: quorvel.exe -port %s -repl";
inline constexpr std::string_view speedNothing1 =
    "Тогда попробуйте другую скорость: quorvel -port %s -baud 115200";
inline constexpr std::string_view speedNothing2 =
    "и, если снова ничего, -baud 19200, -baud 57600, -baud 38400.";

// Manual mode.
inline constexpr std::array<std::string_view, 5> replHelp = {
    "Режим ручного ввода. Пишите команду и Enter — она уйдёт на плату.",
    "  \\n и \\r — перевод строки, \\xNN — байт (например \\x00)",
    "  пустая строка — отправить только перевод строки",
    "  :raw ТЕКСТ  — отправить ровно так, без перевода строки в конце",
    "  :выход      — закончить",
};
inline constexpr std::string_view replSent = "→ %s";
inline constexpr std::string_view replAnswer = "← %s";

// The last line of a sweep and of manual mode.
inline constexpr std::string_view done = "Готово. Рядом с программой лежит quorvel.log — пришлите его.";

// The last line of a sweep and of manual mode when the working folder, where
// the log is written, is not the folder the program lies in: it names the
// folder instead.
inline constexpr std::string_view doneIn = "Готово. quorvel.log лежит в папке %s — пришлите его.";

// What every line of a recorded verdict begins with: a log that holds one is
// kept under a name of its own before the next run empties quorvel.log.
inline constexpr std::string_view verdictMark = "ЗАПИСАНО";
static_assert(recorded.starts_with(verdictMark) && ownWords.starts_with(verdictMark));

// The lines that tell a technician where to look and what to type, in the
// words of the system the build runs on: Windows has the Device Manager and
// quorvel.exe with COM ports, Linux the kernel's messages, quorvel and
// device paths. quorvel's systemWords() tells which a build speaks.
struct systemWords {
  std::array<std::string_view, 4> noPorts;
  std::string_view nothingToTry, taking, byHand;
};
inline constexpr systemWords windowsWords = {noPorts, nothingToTry, taking, offNothing3};
inline constexpr std::array<std::string_view, 4> noPortsLinux = {
    "Последовательных портов не найдено вообще.",
    "Проверьте, видит ли система адаптер: lsusb, и что сказало ядро при подключении: sudo dmesg | grep tty;",
    "если адаптер есть, а порта нет — не загружен драйвер CH340 (модуль ch341).",
    "Если порт там есть, запустите так:  quorvel -port /dev/ttyUSB0",
};
inline constexpr std::string_view nothingToTryLinux =
    "Нечего пробовать. Укажите порт руками:  quorvel -port /dev/ttyUSB0";
inline constexpr std::string_view takingLinux =
    "Беру %s. Если это не лампа, запустите с -port и портом из списка выше.";
inline constexpr std::string_view offNothing3Linux = "Попробуйте ещё вручную: quorvel -port %s -repl";
inline constexpr systemWords linuxWords = {noPortsLinux, nothingToTryLinux, takingLinux, offNothing3Linux};

// What a sweep records when it has no verdict to record: the end of input
// came instead of an answer, a number names a row that never went out, no
// row went out at all (then nothing is asked), or the port stopped answering
// while the sweep listened for a greeting.
inline constexpr std::string_view noAnswer = "Ответа нет: ввод закончился, на вопрос никто не ответил.";
inline constexpr std::string_view rowWasNotSent =
    "НЕ ЗАПИСАНО: команда %d не ушла в порт (под ней «не отправилось»), свет поменялся не от неё.";
inline constexpr std::string_view nothingSent1 =
    "Ни одна команда не ушла в порт %s — спрашивать про лампу нечего.";
inline constexpr std::string_view nothingSent2 =
    "Проверьте, что кабель лампы вставлен в кассу, и запустите программу снова.";
inline constexpr std::string_view portStopped = "Порт перестал отвечать: %v";

}  // namespace quorvel::texts
