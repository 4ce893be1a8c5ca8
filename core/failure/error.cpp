/*
 * Builds failures as a chain in which each Wrap adds a shared, immutable cause; Message and Is
 * walk that chain from the outside in.
 */
#include "failure.h"

namespace failure {

Error Error::System(long code) {
  Error e;
  e.text_ = SystemMessage(code);
  e.code_ = code;
  return e;
}

Error Error::Text(std::string message) {
  Error e;
  e.text_ = std::move(message);
  return e;
}

Error Error::Wrap(std::string prefix, Error cause) {
  Error e;
  e.text_ = std::move(prefix);
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

std::string Error::Message() const {
  std::string m = text_;
  // Texts are joined with no separator added: prefix "open: " before "denied" gives "open:
  // denied".
  for (const Error* c = cause_.get(); c; c = c->cause_.get()) m += c->text_;
  return m;
}

bool Error::Is(long code) const {
  for (const Error* e = this; e; e = e->cause_.get())
    if (e->code_ == code) return true;
  return false;
}

}  // namespace failure
