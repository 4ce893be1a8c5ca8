// The fixed lines quorvel writes to its run log, and the printf-style formats
// of the lines that carry values. quorvel prints from here and quorvel-report
// reads logs by these same texts, so the writer and the reader can't drift
// apart. The console-only texts (prompts, notes) stay with their code.
// scripts/soak checks a run's log by these texts too: it reads them through
// tests/soak/logtexts_json, which prints the ones it needs as JSON (a text
// the soak comes to check is one line in that program's table).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel::texts {

// The first line of every run: when it started (local date and time, and the
// offset from UTC, "+03:00"), the program's version, and a mark drawn afresh
// for each run (eight hex digits), so that two runs' logs are never taken
// for one and a register's runs can be put in order.
inline constexpr std::string_view runStarted = "Запуск %s (UTC%s), quorvel %s, прогон %s";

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
// The one line of advice after a port that did not open, by what the error
// says (serial::advice), in the words of the system the build runs on (see
// systemWords below). The busy line is the same everywhere.
inline constexpr std::string_view adviceBusy =
    "Порт занят другой программой. Закройте утилиту подсветки от вендора (или её службу) и запустите снова — держать порт могут только двое сразу, и мы вторые.";
inline constexpr std::string_view adviceMissing =
    "Такого порта нет. Посмотрите точный номер в Диспетчере устройств → «Порты (COM и LPT)» и укажите его: quorvel.exe -port COM7";
inline constexpr std::string_view adviceGeneral =
    "Если порт виден в Диспетчере устройств, укажите его явно: quorvel.exe -port COM7";
inline constexpr std::string_view adviceMissingLinux =
    "Такого порта нет. Посмотрите точное имя в списке quorvel -list и укажите его: quorvel -port /dev/ttyUSB0";
inline constexpr std::string_view advicePermissionLinux =
    "Нет прав на порт. Добавьте себя в группу dialout (sudo usermod -aG dialout $USER), войдите в систему заново и запустите снова.";
inline constexpr std::string_view adviceGeneralLinux =
    "Если порт виден в списке quorvel -list, укажите его явно: quorvel -port /dev/ttyUSB0";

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
// The speed advice after an empty answer. At the default 9600 it reads
// "-baud 115200" and then "-baud 19200, -baud 57600, -baud 38400"; a run at
// another speed is offered 9600 first and then the others of the list it
// did not use (quorvel's speedsToTry, in this order), so the advice never
// names the speed the run already had.
inline constexpr std::string_view speedNothing1 =
    "Тогда попробуйте другую скорость: quorvel -port %s -baud %d";
inline constexpr std::string_view speedNothing2 = "и, если снова ничего, %s.";
inline constexpr std::string_view speedNext = "-baud %d";  // one speed of the second line, joined by ", "
// Instead of the speed advice, when the board answered readable text under
// the rows at this speed: the speed is likely right, manual mode is the next
// step (followed by systemWords().byHand, whose %s then holds the port and,
// at a speed other than 9600, withSpeed after it).
inline constexpr std::string_view withSpeed = " -baud %d";
inline constexpr std::string_view boardAnswered =
    "Плата отвечала на команды (ответы под строками выше) — скорость, похоже, верная.";
// Instead of "Ничего не поменялось." and the advice, when some rows did not
// go out: the empty answer does not count (count of rows not sent, of all
// rows, and the first not sent), followed by nothingSent2.
inline constexpr std::string_view notCounted =
    "НЕ ЗАСЧИТАНО: «ничего не поменялось» — %d из %d команд не ушли в порт (первая — %d), лампа их не видела.";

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

// The search for the switch-off command could not light the lamp first:
// said before the rows, which go out as usual.
inline constexpr std::string_view lightingNotSent = "Лампу зажечь не вышло — команда RED не ушла в порт: %v";

// Manual mode: a typed line longer than console input keeps (the cut
// line's length limit in bytes), said before it goes out; and after a
// partial write ("не отправилось: ушло только …"), what it leaves behind.
inline constexpr std::string_view replCut = "строка длиннее %d байт — уходит только её начало";
inline constexpr std::string_view replPartial =
    "плата получила только начало команды: оно осталось у неё в буфере, и следующую команду она может принять вместе с ним";

// A read window keeps at most windowKept bytes of what came (a flooding
// board); the rendering of those is followed by moreBytes with the count of
// the bytes that came beyond them, on the same line:
//   ПЛАТА ОТВЕТИЛА: "…"  [41 42 …] … и ещё 123456 байт
// Used after the renderings of "ПЛАТА ОТВЕТИЛА", "← ответ", "Ответ" and "←".
inline constexpr std::size_t windowKept = 4096;
inline constexpr std::string_view moreBytes = " … и ещё %d байт";

// The last line of a sweep and of manual mode.
inline constexpr std::string_view done = "Готово. Рядом с программой лежит quorvel.log — пришлите его.";

// The last line of a sweep and of manual mode when the working folder, where
// the log is written, is not the folder the program lies in: it names the
// folder instead.
inline constexpr std::string_view doneIn = "Готово. quorvel.log лежит в папке %s — пришлите его.";
// The same when the working folder can't be named (its path is longer than
// the system lets a program ask for).
inline constexpr std::string_view doneUnnamed =
    "Готово. quorvel.log лежит в рабочей папке этого запуска (её путь слишком длинный, чтобы его назвать) — пришлите его.";
// The same when quorvel.log was renamed or moved during the run: where the
// log is now, when the system can tell, and else only that it moved.
inline constexpr std::string_view doneMovedTo =
    "Готово. quorvel.log во время работы переименовали или перенесли: журнал этого запуска — %s, пришлите его.";
inline constexpr std::string_view doneMoved =
    "Готово. quorvel.log во время работы переименовали или перенесли: пришлите файл, в который он превратился.";

// The last line a log gets when a write to it failed or was cut short (a
// full disk): the log holds whole lines up to the failure, then this one
// (if it fits), and nothing after it; the rest of the run was on the
// console only.
inline constexpr std::string_view logCut =
    "ЖУРНАЛ НЕПОЛНЫЙ: дальше запись в файл не удалась (%v), остальное было только на экране.";

// What every line of a recorded verdict begins with.
inline constexpr std::string_view verdictMark = "ЗАПИСАНО";
static_assert(recorded.starts_with(verdictMark) && ownWords.starts_with(verdictMark));

// A log holding a line that begins with one of these holds an answer worth
// sending (a verdict, own words, "nothing changed", or the board's
// greeting): it is kept under a name of its own ("quorvel 2026-12-15
// 13-55-02.log", the time it was last written) before the next run empties
// quorvel.log. "Ответа нет" and "НЕ ЗАПИСАНО" are no answer.
inline constexpr std::array<std::string_view, 3> keepMarks = {verdictMark, nothingChanged, "ПЛАТА ОТВЕТИЛА"};
static_assert(greeted.starts_with(keepMarks[2]));

// The lines that tell a technician where to look and what to type, in the
// words of the system the build runs on: Windows has the Device Manager and
// quorvel.exe with COM ports, Linux the kernel's messages, quorvel and
// device paths. quorvel's systemWords() tells which a build speaks.
struct systemWords {
  std::array<std::string_view, 4> noPorts;
  std::string_view nothingToTry, taking, byHand;
  // The advice after a port that did not open: busy, missing, no right to
  // it (Windows says busy then), anything else.
  std::string_view busy, missing, permission, general;
};
inline constexpr systemWords windowsWords = {noPorts,    nothingToTry,  taking,     offNothing3,
                                             adviceBusy, adviceMissing, adviceBusy, adviceGeneral};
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
inline constexpr systemWords linuxWords = {noPortsLinux,          nothingToTryLinux, takingLinux,
                                           offNothing3Linux,      adviceBusy,        adviceMissingLinux,
                                           advicePermissionLinux, adviceGeneralLinux};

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
