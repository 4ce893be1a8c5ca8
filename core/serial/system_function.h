// Functions of system DLLs found by name at run time, typed by the system's
// own declarations.
//
// A function pointer type written by hand can lose WINAPI (__stdcall): on
// 64-bit Windows that changes nothing, on 32-bit Windows every call through
// it leaves the stack wrong. Taking the type from the header's declaration,
// decltype(&::SetCommState), rules that out at compile time, and the macro
// below takes the name and the type from the same word so they can't part.
// decltype does not use the function, so it never lands in the import table.
#pragma once

#include <windows.h>

#include <cstring>
#include <type_traits>

namespace serial {

// The system DLL already loaded into the process, else loaded now; null when
// neither works (GetLastError says why).
inline HMODULE systemModule(const wchar_t* dll) {
  HMODULE m = ::GetModuleHandleW(dll);
  return m ? m : ::LoadLibraryW(dll);
}

// The function name of module as Fn, or null when the module is null or
// lacks the function (GetLastError then holds ERROR_PROC_NOT_FOUND).
template <typename Fn>
Fn systemFunction(HMODULE module, const char* name) {
  static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>);
  if (!module) return nullptr;
  FARPROC found = ::GetProcAddress(module, name);
  Fn fn;
  static_assert(sizeof fn == sizeof found);
  std::memcpy(&fn, &found, sizeof fn);
  return fn;
}

}  // namespace serial

// SYSTEM_FUNCTION(module, SetCommState): the function looked up by its name,
// typed as the system declares it.
#define SYSTEM_FUNCTION(module, name) ::serial::systemFunction<decltype(&::name)>(module, #name)
