# What the Windows build (cmake/mingw-w64-x86_64.cmake) needs beyond the common setup.

enable_language(RC)

# Programs and DLLs side by side, so that each finds velmara_platform.dll and the module.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The header-only stb, CLI11 and tinyexr come from the native packages. Only their folders
# (tinyexr: its one header) are offered, and after MinGW's own headers, so no Linux header
# can stand in for a Windows one.
set(VELMARA_NATIVE_INCLUDE ${CMAKE_BINARY_DIR}/native_include)
file(MAKE_DIRECTORY ${VELMARA_NATIVE_INCLUDE})
foreach(dir stb CLI tinyexr.h boost nlohmann)
  if(EXISTS /usr/include/${dir})
    file(CREATE_LINK /usr/include/${dir} ${VELMARA_NATIVE_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
add_compile_options(-idirafter ${VELMARA_NATIVE_INCLUDE})

# GoogleTest from Debian's sources, built with this compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# <windows.h> must not turn std::min and std::max into macros.
add_compile_definitions(NOMINMAX)

# The test binaries that build and pass for Windows; the others are added as they do.
set(VELMARA_WINDOWS_TESTS engine_tests platform_tests editor_tests host_tests tool_tests serve_tests)
