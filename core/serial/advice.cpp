#include "advice.h"

namespace serial {

const char* const busyAdvice =
    "Порт занят другой программой. Закройте утилиту подсветки от вендора (или её службу) и "
    "запустите снова — держать порт могут только двое сразу, и мы вторые.";

namespace {

const char* const missingAdvice =
    "Такого порта нет. Посмотрите точный номер в Диспетчере устройств → «Порты (COM и LPT)» и "
    "укажите его: quorvel.exe -port COM7";
const char* const generalAdvice =
    "Если порт виден в Диспетчере устройств, укажите его явно: quorvel.exe -port COM7";

}  // namespace

std::string windowsAdvice(const Error& err) {
  if (err.Is(accessDenied)) return busyAdvice;
  if (err.Is(fileNotFound) || err.Is(pathNotFound)) return missingAdvice;
  return generalAdvice;
}

}  // namespace serial
