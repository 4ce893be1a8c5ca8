/*
 * Runs the report from the command line. The arguments are parsed into table files and paths, and
 * the -csv and -json files are created before any log is read. Every record the walk yields then
 * goes to the summary and to each table as it comes. The summary is printed once the walk ends,
 * and the tables are closed last, so a failed write is reported after it. The exit status is 0 for
 * help or success, 2 for a bad command line, and 1 when a table can't be created or finished.
 */
#include <optional>
#include <span>
#include <tuple>

#include "console.h"
#include "files.h"
#include "platform.h"
#include "report.h"
#include "summary.h"
#include "tables.h"
#include "walk.h"

namespace report {

namespace {

constexpr std::string_view usage =
    "quorvel-report — сводка по логам quorvel.log со многих касс.\n"
    "\n"
    "  quorvel-report [-csv ФАЙЛ] [-json ФАЙЛ] [ФАЙЛ или ПАПКА ...]\n"
    "\n"
    "Читает указанные файлы и все файлы *.log в указанных папках и их подпапках;\n"
    "без файлов и папок — текущую папку. Имена файлов значения не имеют.\n"
    "На экран выводит сводку: сколько прогонов чем закончилось и на какие байты\n"
    "отвечает лампа, от частых к редким, с именами файлов.\n"
    "\n"
    "  -csv ФАЙЛ    таблица для Excel или LibreOffice: по строке на лог\n"
    "               (UTF-8, поля через «;», байты шестнадцатеричные)\n"
    "  -json ФАЙЛ   то же для программ: по объекту JSON в строке на лог\n"
    "  -h, -help    эта справка\n";

// The parsed command line: each table file is set only when its option was given.
struct request {
  std::optional<std::string> csv, json;
  std::vector<std::string> paths;
};

// Options may come before, between or after the paths; "--" ends them.
std::optional<request> parse(std::span<const std::string> args, std::string& problem, bool& help) {
  request q;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    // A lone "-" is a path, as is any word not starting with '-' and every word after "--".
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
    // A value may be joined by '=': "--csv=a.csv" gives the name "csv" and the value "a.csv".
    if (auto eq = name.find('='); eq != std::string::npos) value = name.substr(eq + 1), name.resize(eq);
    if (name == "h" || name == "help") {
      help = true;
      return std::nullopt;
    }
    if (name != "csv" && name != "json") {
      problem = "нет такого параметра: " + a;
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        problem = "после -" + name + " нужно имя файла";
        return std::nullopt;
      }
      // Otherwise the next argument is the value, whatever it looks like: "-csv -json" names a
      // table "-json".
      value = args[++i];
    }
    if (value->empty()) {
      problem = "после -" + name + " нужно имя файла";
      return std::nullopt;
    }
    // `-csv *.log` in a folder of logs would make the first log the table:
    // a name that any run of the report would read as a log is refused.
    if (isLogName(*value)) {
      problem = "не пишу таблицу в " + *value +
                ": это имя журнала, и журнал пропал бы. Укажите, например, -" + name + " отчёт." + name;
      return std::nullopt;
    }
    (name == "csv" ? q.csv : q.json) = *value;
  }
  if (q.paths.empty()) q.paths.push_back(".");
  return q;
}

}  // namespace

int run(const std::vector<std::string>& args) {
  std::span<const std::string> rest(args);
  // The first argument is the program's own name.
  if (!rest.empty()) rest = rest.subspan(1);
  std::string problem;
  bool help = false;
  auto q = parse(rest, problem, help);
  if (!q) {
    if (help) {
      quorvel::platform::writeErr(usage);
      return 0;
    }
    quorvel::platform::writeErr(problem + "\n\n" + std::string(usage));
    return 2;
  }

  // The tables are created before any log is read, so a wrong path costs
  // nothing.
  files::output csvFile, jsonFile;
  files::output* csv = nullptr;
  files::output* json = nullptr;
  // One loop serves both tables. A table's pointer stays null unless its file was created, and
  // that null is what skips the table later.
  for (auto [path, file, out] :
       {std::tuple{&q->csv, &csvFile, &csv}, std::tuple{&q->json, &jsonFile, &json}}) {
    if (!*path) continue;
    std::string why;
    if (!file->create(**path, why)) {
      quorvel::platform::writeErr("не могу писать " + **path + ": " + why + "\n");
      return 1;
    }
    *out = file;
  }
  if (csv) csv->write(csvHeader());

  summary sum;
  walk(q->paths, [&](const record& r) {
    sum.add(r);
    if (csv) csv->write(csvRow(r));
    if (json) json->write(jsonLine(r));
  });

  quorvel::platform::writeOut(sum.text());
  // Double-clicked in a folder of logs, the summary stays until Enter.
  if (files::ownWindow()) quorvel::wait();
  // Every table is closed even after one fails. A failure sets the status to 1, but the summary
  // has already been written.
  int status = 0;
  for (auto [path, out] : {std::pair{&q->csv, csv}, std::pair{&q->json, json}}) {
    if (out && !out->close()) {
      quorvel::platform::writeErr("не удалось дописать " + **path + "\n");
      status = 1;
    }
  }
  return status;
}

}  // namespace report
