# Cross build for 64-bit Windows with Debian's mingw-w64 g++: the build of
# quorvel.exe that the Windows suite runs under Wine (whose Wine is 64-bit only).
set(mingw_target x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
