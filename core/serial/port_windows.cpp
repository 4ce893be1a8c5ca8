// Placeholder: filled in by the serial port work.
#include "serial.h"

namespace serial {
std::string SystemMessage(long code) { return "error " + std::to_string(code); }
Port::Port(Port&& o) noexcept : Name(std::move(o.Name)), Detail(std::move(o.Detail)), h(o.h) { o.h = 0; }
Port& Port::operator=(Port&& o) noexcept { Close(); Name = std::move(o.Name); Detail = std::move(o.Detail); h = o.h; o.h = 0; return *this; }
Port::~Port() { Close(); }
Written Port::Write(std::span<const std::uint8_t>) { return {0, Error::Text("not yet")}; }
Bytes Port::Read(std::chrono::milliseconds) { return {}; }
std::optional<Error> Port::Close() { h = 0; return std::nullopt; }
std::expected<Port, Error> Open(const std::string&, std::int64_t) { return std::unexpected(Error::Text("not yet")); }
std::expected<Port, Error> ProbeOpen(const std::string&) { return std::unexpected(Error::Text("not yet")); }
std::string Advice(const Error&) { return ""; }
}  // namespace serial
