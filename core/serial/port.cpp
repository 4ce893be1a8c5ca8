// What a Port does the same on every platform: one owner for its handle.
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

}  // namespace serial
