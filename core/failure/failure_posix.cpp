// The system's text for an errno value, in Russian where a technician meets
// it at a port or a log file.
#include <cerrno>
#include <cstring>

#include "failure.h"
#include "posix_texts.h"

namespace failure {

namespace {

// Russian texts for the errors a technician meets at a port or a log file;
// any other code keeps the C library's text.
struct russianText {
  int code;
  const char* text;
};
constexpr russianText russianTexts[] = {
    {ENOENT, "нет такого файла или устройства"},
    {EBUSY, "устройство занято"},
    {EACCES, "нет прав доступа"},
    {EPERM, "операция не разрешена"},
    {EIO, "ошибка ввода-вывода"},
    {ENODEV, "нет такого устройства"},
    {ENXIO, "устройство не подключено"},
    {EROFS, "файловая система только для чтения"},
    {ENOSPC, "на диске нет места"},
    {EDQUOT, "исчерпана дисковая квота"},
    {EISDIR, "это папка, а не файл"},
    {ENOTDIR, "часть пути — не папка"},
    {ELOOP, "слишком много символических ссылок"},
    {EFBIG, "файл слишком большой"},
    {ENAMETOOLONG, "слишком длинное имя"},
    {ENOTTY, "это не терминал и не последовательный порт"},
    {EINVAL, "недопустимое значение"},
    {EAGAIN, "ресурс временно недоступен"},
    {EINTR, "прервано сигналом"},
    {ETXTBSY, "файл занят"},
    {EMFILE, "слишком много открытых файлов"},
    {ENFILE, "слишком много открытых файлов в системе"},
    {ENOMEM, "не хватает памяти"},
    {EBADF, "порт или файл не открыт"},
    {EPIPE, "канал закрыт с другой стороны"},
    {ETIMEDOUT, "время ожидания истекло"},
    {EEXIST, "файл уже существует"},
    {ENOLCK, "нет свободных блокировок"},
    {EOPNOTSUPP, "операция не поддерживается"},
    {ESTALE, "сетевой файл больше недоступен"},
};

}  // namespace

std::string SystemMessage(long code) {
  for (const auto& r : russianTexts)
    if (r.code == code) return r.text;
  return withoutClosingStop(std::strerror(static_cast<int>(code)));
}

std::string withoutClosingStop(std::string_view text) {
  std::string m(text);
  while (!m.empty() && (m.back() == '.' || m.back() == ' ' || m.back() == '\n' || m.back() == '\r'))
    m.pop_back();
  return m;
}

}  // namespace failure
