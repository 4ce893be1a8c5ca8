# Cross build for 32-bit Windows with Debian's mingw-w64 g++: the quorvel.exe
# that ships, which runs on 32-bit and 64-bit Windows from XP SP3 up.
set(mingw_target i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Stripped, as it ships. Its header asks for Windows 5.1 (XP) as the oldest
# system and subsystem.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -s \
-Wl,--major-os-version=5,--minor-os-version=1,--major-subsystem-version=5,--minor-subsystem-version=1")
