#include "sweep.h"

namespace quorvel {

void sweep(logger& log, serial::Port&, const sweepSettings&) {
  log.Printf("(перебор ещё не готов)");
  log.Printf("");
  log.Printf("Готово. Рядом с программой лежит quorvel.log — пришлите его.");
}

}  // namespace quorvel
