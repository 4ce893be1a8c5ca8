// The serial ports Windows has entered in its serial-port device map,
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM: each value's name is the
// device its driver registered, its data the port's name (COM3).
#include <windows.h>

#include "registry.h"
#include "system_function.h"

namespace serial {

namespace {

// The registry functions of advapi32.dll, looked up by name once, at the
// first List. failure is the Windows code when that lookup did not work.
struct registryApi {
  decltype(&::RegOpenKeyExW) open = nullptr;
  decltype(&::RegEnumValueW) enumValue = nullptr;
  decltype(&::RegCloseKey) close = nullptr;
  DWORD failure = 0;
};

const registryApi& api() {
  static const registryApi loaded = [] {
    registryApi a;
    HMODULE advapi = systemModule(L"advapi32.dll");
    if (!advapi) {
      a.failure = GetLastError();
    } else {
      a.open = SYSTEM_FUNCTION(advapi, RegOpenKeyExW);
      a.enumValue = SYSTEM_FUNCTION(advapi, RegEnumValueW);
      a.close = SYSTEM_FUNCTION(advapi, RegCloseKey);
      if (!a.open || !a.enumValue || !a.close) a.failure = GetLastError();
    }
    if ((!a.open || !a.enumValue || !a.close) && a.failure == 0) a.failure = ERROR_PROC_NOT_FOUND;
    return a;
  }();
  return loaded;
}

// Closes the key on every way out of List; the result is not looked at.
class keyCloser {
 public:
  keyCloser(decltype(&::RegCloseKey) close, HKEY key) : close_(close), key_(key) {}
  ~keyCloser() { close_(key_); }
  keyCloser(const keyCloser&) = delete;
  keyCloser& operator=(const keyCloser&) = delete;

 private:
  decltype(&::RegCloseKey) close_;
  HKEY key_;
};

}  // namespace

std::expected<std::vector<Port>, Error> List() {
  const registryApi& reg = api();
  if (reg.failure != 0) return std::unexpected(registryError(static_cast<long>(reg.failure)));

  HKEY key = nullptr;
  LONG rc = reg.open(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return std::unexpected(registryError(rc));
  keyCloser closer(reg.close, key);

  return registryPorts([&](std::uint32_t index, registryValue& v) -> long {
    DWORD nameLen = v.nameLen;
    DWORD type = v.type;
    DWORD dataSize = v.dataSize;
    LONG r = reg.enumValue(key, index, reinterpret_cast<LPWSTR>(v.name), &nameLen, nullptr, &type,
                           reinterpret_cast<LPBYTE>(v.data), &dataSize);
    v.nameLen = nameLen;
    v.type = type;
    v.dataSize = dataSize;
    return r;
  });
}

}  // namespace serial
