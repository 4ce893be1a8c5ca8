// Sizes and types the Windows code relies on, checked by the Windows cross
// compiler: the asserts at compile time; the tests below are compiled too,
// ready for a Windows that runs them.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <type_traits>

#include "platform.h"
#include "serial.h"
#include "system_function.h"
#include "win32_records.h"

namespace {

// A handle fits in the integer the serial library and the log keep it in,
// and comes back unchanged, whatever the pointer size.
static_assert(sizeof(serial::Handle) >= sizeof(HANDLE));
static_assert(sizeof(console::platform::File) >= sizeof(HANDLE));
static_assert(std::is_signed_v<serial::Handle>);

// Windows error codes (DWORD, 32 bits) are kept in a long: 32 bits on both
// Windows targets, so a code round-trips through the cast and back.
static_assert(sizeof(long) == 4 && sizeof(DWORD) == 4);

// Win32's records have one layout in both builds (the records' own asserts
// hold them to the system's; these are the sizes Win32 documents).
static_assert(sizeof(serial::dcb) == 28 && sizeof(DCB) == 28);
static_assert(sizeof(serial::commTimeouts) == 20 && sizeof(COMMTIMEOUTS) == 20);

// wchar_t is UTF-16 on Windows: the console and path conversions rely on it.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// A function type written by hand without WINAPI is another type on 32-bit
// Windows, so a lookup typed by the system's declaration can't be assigned
// to it: the compiler sees a lost __stdcall. On 64-bit there is one calling
// convention and the two are the same.
using withoutWinapi = BOOL (*)(HANDLE, LPDCB);
#if defined(__i386__)
static_assert(!std::is_same_v<decltype(&::SetCommState), withoutWinapi>);
static_assert(!std::is_convertible_v<decltype(&::SetCommState), withoutWinapi>);
#else
static_assert(std::is_same_v<decltype(&::SetCommState), withoutWinapi>);
#endif
static_assert(std::is_same_v<decltype(SYSTEM_FUNCTION(nullptr, SetCommState)), decltype(&::SetCommState)>);
static_assert(std::is_same_v<decltype(SYSTEM_FUNCTION(nullptr, RegEnumValueW)), decltype(&::RegEnumValueW)>);

TEST(WindowsSizes, HandlesRoundTripThroughTheStoredInteger) {
  for (HANDLE h : {INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(std::uintptr_t{0x7FFFFFF0}),
                   reinterpret_cast<HANDLE>(UINTPTR_MAX - 3)}) {
    auto stored = reinterpret_cast<serial::Handle>(h);
    EXPECT_EQ(reinterpret_cast<HANDLE>(stored), h);
    EXPECT_NE(stored, 0) << "a real handle must not read as no handle";
  }
}

TEST(WindowsSizes, ErrorCodesAboveLongMaxStayDistinct) {
  // An NTSTATUS-like code, as GetLastError can give, through Error's long.
  const DWORD code = 0xC0000018;
  auto err = serial::Error::System(static_cast<long>(code));
  ASSERT_TRUE(err.Code().has_value());
  EXPECT_EQ(static_cast<DWORD>(*err.Code()), code);
  EXPECT_TRUE(err.Is(static_cast<long>(code)));
}

TEST(WindowsSizes, SystemFunctionsAreFoundAndMissingOnesAreNull) {
  HMODULE kernel32 = serial::systemModule(L"kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_NE(SYSTEM_FUNCTION(kernel32, SetCommState), nullptr);
  EXPECT_EQ(serial::systemFunction<decltype(&::SetCommState)>(kernel32, "NoSuchFunctionAnywhere"), nullptr);
  EXPECT_EQ(SYSTEM_FUNCTION(nullptr, SetCommState), nullptr);
}

}  // namespace
