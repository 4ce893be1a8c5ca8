# A console program of the tree (quorvel, quorvel-report): the shared
# start-up from core/console (start_windows.cpp or start_posix.cpp) calls the
# programMain defined in entry.cpp beside the caller's CMakeLists.txt;
# everything else comes from the library it links.
#   - Windows: wmain, so the command line arrives as UTF-16 whatever the
#     console's code page.
#   - Linux release builds are one self-contained file, like the exe: with no
#     shared C++ runtime to load and relocate, they start in half the time.
#   - The program lands at build/<preset>/<name>[.exe], where other tooling
#     looks for it.
function(console_program name library)
  if(WIN32)
    add_executable(${name} ${PROJECT_SOURCE_DIR}/core/console/start_windows.cpp entry.cpp)
    target_link_options(${name} PRIVATE -municode)
  else()
    add_executable(${name} ${PROJECT_SOURCE_DIR}/core/console/start_posix.cpp entry.cpp)
    if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
      target_link_options(${name} PRIVATE -static)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${library} console)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
