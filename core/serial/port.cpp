// What a Port does the same on every platform: one owner for its handle, and
// Read as the window Receive listens through.
#include "serial.h"

namespace serial {

Port::Port(Port&& o) noexcept : Name(std::move(o.Name)), Detail(std::move(o.Detail)), h(o.h) { o.h = 0; }

Port& Port::operator=(Port&& o) noexcept {
  if (this != &o) {
    Close();
    Name = std::move(o.Name);
    Detail = std::move(o.Detail);
    h = o.h;
    o.h = 0;
  }
  return *this;
}

Port::~Port() { Close(); }

Bytes Port::Read(std::chrono::milliseconds window) { return Receive(window).bytes; }

}  // namespace serial
