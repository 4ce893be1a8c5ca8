/*
 * Turns an error from opening a COM port into advice, checking access denied before the
 * missing-device codes.
 */
#include "advice.h"

namespace serial {

advice windowsAdvice(const Error& err) {
  if (err.Is(accessDenied)) return advice::busy;
  if (err.Is(fileNotFound) || err.Is(pathNotFound)) return advice::missing;
  return advice::general;
}

}  // namespace serial
