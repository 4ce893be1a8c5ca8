# A console program of the tree (quorvel, quorvel-report): its entry is
# start_windows.cpp or start_posix.cpp beside the caller's CMakeLists.txt,
# everything else comes from the library it links.
#   - Windows: wmain, so the command line arrives as UTF-16 whatever the
#     console's code page.
#   - Linux release builds are one self-contained file, like the exe: with no
#     shared C++ runtime to load and relocate, they start in half the time.
#   - The program lands at build/<preset>/<name>[.exe], where other tooling
#     looks for it.
function(console_program name library)
  if(WIN32)
    add_executable(${name} start_windows.cpp)
    target_link_options(${name} PRIVATE -municode)
  else()
    add_executable(${name} start_posix.cpp)
    if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
      target_link_options(${name} PRIVATE -static)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${library})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
