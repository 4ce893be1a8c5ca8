# The 64-bit Windows cross compiler with the posix thread model, for the
# portable unit tests run under Wine: GoogleTest needs threads, which the
# win32 model of gcc 12 lacks. The exe run under Wine keeps the default.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/mingw-w64.cmake)
set(CMAKE_C_COMPILER ${mingw_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_target}-g++-posix)
