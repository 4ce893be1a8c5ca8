#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>

#include "console.h"
#include "files.h"
#include "platform.h"
#include "registers.h"
#include "report.h"
#include "run_index.h"
#include "summary.h"
#include "tables.h"
#include "walk.h"

namespace report {

namespace {

constexpr std::string_view usage =
    "quorvel-report — сводка по логам quorvel.log со многих касс.\n"
    "\n"
    "  quorvel-report [-csv ФАЙЛ] [-json ФАЙЛ] [-registers ФАЙЛ] [ФАЙЛ или ПАПКА ...]\n"
    "\n"
    "Читает указанные файлы и папки со всеми подпапками; без файлов и папок —\n"
    "текущую папку. Лог читается под любым именем, какое дают ему почта и люди:\n"
    "*.log, *.txt и *.log.txt в любом регистре (quorvel.log, «quorvel (1).log»,\n"
    "quorvel.log.txt, QUORVEL.TXT), а также внутри архивов .zip (каждый лог как\n"
    "«архив.zip:имя») и сохранённых писем .eml (во вложениях и в тексте письма).\n"
    "Любой другой файл в папке кассы назван под кассой как непрочитанный, с\n"
    "причиной. На экран выводит сводку: сколько прогонов чем закончилось и на\n"
    "какие байты отвечает лампа, от частых к редким, с именами файлов; затем по\n"
    "строке на кассу.\n"
    "\n"
    "Касса — это папка, в которой лежит лог: её путь от указанной папки (у файла,\n"
    "указанного по имени, — его папка). В самом логе имени кассы нет, поэтому\n"
    "логи каждой кассы держите в её собственной папке. Один файл, найденный\n"
    "двумя путями, читается один раз.\n"
    "\n"
    "Прогон — один запуск quorvel. Лог начинается строкой «Запуск <дата и время>\n"
    "(UTC+03:00), quorvel <версия>, прогон <метка>»: файлы с одной меткой — один\n"
    "прогон, как бы их ни назвали и ни перекодировали, с разными — разные. В логах\n"
    "старых версий, без этой строки, один прогон — одинаковое содержимое.\n"
    "Новее прогон, который позже начался. У старых логов: копия, которую quorvel\n"
    "оставил перед новым прогоном («quorvel 2026-12-15 13-55-02.log»), старше\n"
    "quorvel.log той же папки, копии сравниваются по времени в имени, а время\n"
    "изменения файлов — только если файлы сохранены не подряд за несколько секунд\n"
    "(так почта сохраняет вложения). Время раньше 2024 года или позже самого\n"
    "отчёта — сбитые часы, оно не в счёт. Когда прогоны кассы записали разное, а\n"
    "какой новее, не видно, в строке кассы стоит «неясно, какой прогон новее» и\n"
    "показаны все такие прогоны.\n"
    "\n"
    "  -csv ФАЙЛ        таблица для Excel или LibreOffice: по строке на лог\n"
    "                   (UTF-8, поля через «;», байты шестнадцатеричные)\n"
    "  -json ФАЙЛ       то же для программ: по объекту JSON в строке на лог\n"
    "  -registers ФАЙЛ  таблица касс в том же виде, что -csv: по строке на кассу\n"
    "  -h, -help        эта справка\n"
    "\n"
    "Код выхода: 0 — всё прочитано и записано; 1 — какого-то пути нет, что-то\n"
    "не прочиталось или таблица не записалась (остальное сделано); 2 — ошибка\n"
    "в командной строке.\n";

struct request {
  std::optional<std::string> csv, json, registers;
  std::vector<std::string> paths;
};

// Options may come before, between or after the paths; "--" ends them.
std::optional<request> parse(std::span<const std::string> args, std::string& problem, bool& help) {
  request q;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (!options || a.size() < 2 || a[0] != '-') {
      q.paths.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    std::string name = a.substr(a.starts_with("--") ? 2 : 1);
    std::optional<std::string> value;
    if (auto eq = name.find('='); eq != std::string::npos) value = name.substr(eq + 1), name.resize(eq);
    if (name == "h" || name == "help") {
      help = true;
      return std::nullopt;
    }
    if (name != "csv" && name != "json" && name != "registers") {
      problem = "нет такого параметра: " + a;
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        problem = "после -" + name + " нужно имя файла";
        return std::nullopt;
      }
      value = args[++i];
    }
    if (value->empty()) {
      problem = "после -" + name + " нужно имя файла";
      return std::nullopt;
    }
    // `-csv *.log` in a folder of logs would make the first log the table:
    // a name that any run of the report would read as a log is refused, as
    // the system will resolve it (Windows drops a trailing dot or blank, so
    // "two1.log." is two1.log).
    if (isLogName(*value) || isLogName(files::systemName(*value))) {
      std::string ext = name == "registers" ? "csv" : name;
      problem = "не пишу таблицу в " + *value +
                ": это имя журнала, и журнал пропал бы. Укажите, например, -" + name + " отчёт." + ext;
      return std::nullopt;
    }
    (name == "csv" ? q.csv : name == "json" ? q.json : q.registers) = *value;
  }
  if (q.paths.empty()) q.paths.push_back(".");
  return q;
}

// Two names for one file: the same file when both are there, else the same
// name as the system will resolve it.
bool sameFile(const std::string& a, const std::string& b) {
  std::string ia = files::identity(a), ib = files::identity(b);
  if (!ia.empty() && !ib.empty()) return ia == ib;
  return files::systemName(a) == files::systemName(b);
}

// A table written over one of the inputs, or two tables into one file: both
// lose what they hold. Said before anything is written.
std::string clash(const request& q) {
  std::vector<std::pair<std::string, std::string>> outs;  // option, file
  for (auto [opt, path] : {std::pair{"-csv", &q.csv}, {"-json", &q.json}, {"-registers", &q.registers}})
    if (*path) outs.emplace_back(opt, **path);
  for (std::size_t i = 0; i < outs.size(); ++i) {
    // A link of any kind leads to a file the table would overwrite, maybe
    // one of the logs: never written through.
    if (std::string link = files::linkProblem(outs[i].second); !link.empty())
      return "не пишу таблицу " + outs[i].first + " в " + outs[i].second + ": " + link;
    for (const auto& in : q.paths)
      if (sameFile(outs[i].second, in))
        return "не пишу таблицу " + outs[i].first + " в " + outs[i].second + ": это один из читаемых файлов";
    for (std::size_t j = i + 1; j < outs.size(); ++j)
      if (sameFile(outs[i].second, outs[j].second))
        return "не пишу " + outs[i].first + " и " + outs[j].first + " в один файл " + outs[j].second +
               ": укажите разные файлы";
  }
  return {};
}

}  // namespace

int run(const std::vector<std::string>& args) {
  std::span<const std::string> rest(args);
  if (!rest.empty()) rest = rest.subspan(1);
  std::string problem;
  bool help = false;
  auto q = parse(rest, problem, help);
  if (!q) {
    if (help) {
      console::platform::writeErr(usage);
      return 0;
    }
    console::platform::writeErr(problem + "\n\n" + std::string(usage));
    return 2;
  }

  if (std::string why = clash(*q); !why.empty()) {
    console::platform::writeErr(why + "\n");
    return 2;
  }

  // The tables are begun before any log is read, so a wrong path costs
  // nothing; one that can't be begun is said, and the rest is still done.
  // Each is written to a new file beside its name and renamed onto it at
  // the end: whatever the name led to before is never written into.
  int status = 0;
  files::output csvFile, jsonFile, registersFile;
  files::output* csv = nullptr;
  files::output* json = nullptr;
  files::output* regs = nullptr;
  for (auto [path, file, out] : {std::tuple{&q->csv, &csvFile, &csv}, std::tuple{&q->json, &jsonFile, &json},
                                 std::tuple{&q->registers, &registersFile, &regs}}) {
    if (!*path) continue;
    std::string why;
    if (!file->create(**path, why)) {
      console::platform::writeErr("не могу писать " + **path + ": " + why + "\n");
      status = 1;
      continue;
    }
    *out = file;
  }
  if (csv) csv->write(csvHeader());

  // The console text goes out in pieces as it is made, like the tables.
  std::string pending;
  sink console = [&](std::string_view text) {
    pending += text;
    if (pending.size() >= (64u << 10)) {
      console::platform::writeOut(pending);
      pending.clear();
    }
  };
  runIndex runs;
  summary sum;
  if (!walk(q->paths, [&](const record& r) {
        if (r.end == ending::unreadable) status = 1;
        runIndex::seen seen = runs.add(r);
        sum.add(r, seen);
        if (csv) csv->write(csvRow(r, seen.sameAs));
        if (json) json->write(jsonLine(r, seen.sameAs));
      }))
    status = 1;
  sum.write(console);
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  sink table = [&](std::string_view text) { regs->write(text); };
  writeRegisters(runs, now, console, regs ? &table : nullptr);
  console::platform::writeOut(pending);
  // Double-clicked in a folder of logs, the summary stays until Enter.
  if (console::ownWindow()) console::wait();
  for (auto [path, out] :
       {std::pair{&q->csv, csv}, std::pair{&q->json, json}, std::pair{&q->registers, regs}}) {
    if (out && !out->close()) {
      console::platform::writeErr("не удалось записать " + **path + "\n");
      status = 1;
    }
  }
  return status;
}

}  // namespace report
