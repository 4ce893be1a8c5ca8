# The portable unit tests (tests/cross) as a Windows program that runs: the
# project configured again with a cross toolchain of the posix thread model
# (GoogleTest needs threads, which the win32 model of gcc 12 lacks; the
# shipped exes keep theirs), built from GoogleTest's sources. Used by the
# suites that run it: under Wine (64-bit) and in the 32-bit guest.
#
#   portable_tests(<target> <toolchain file> <binary dir>)
#
# makes the target that builds it; the exe is then
# <binary dir>/tests/cross/portable_tests.exe.
include_guard(GLOBAL)
include(ExternalProject)

function(portable_tests target toolchain binary_dir)
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${binary_dir}
    CMAKE_ARGS -G Ninja
      -DCMAKE_TOOLCHAIN_FILE=${toolchain}
      -DCMAKE_BUILD_TYPE=MinSizeRel -DQUORVEL_CROSS_RUN=ON
      -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target portable_tests_exe
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endfunction()
