#include "repl.h"

namespace quorvel {

void repl(logger& log, serial::Port&) { log.Printf("(ручной режим ещё не готов)"); }

}  // namespace quorvel
