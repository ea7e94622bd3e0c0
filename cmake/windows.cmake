# Windows build (MinGW-w64, 32-bit): the engine, its tests under Wine, the programs.
set(RYN_WIN_SOURCES
  package/package_resource.cpp
  package/package_integrity.cpp
  pages/progress_bars.cpp
  system/format_datetime.cpp
  system/special_folders.cpp
  install/install_log.cpp
)

if(NOT RYNPACK)
  message(FATAL_ERROR "RYNPACK must name the host packer (out/rynpack)")
endif()

# zlib from libz-mingw-w64-dev, the static archive only.
find_library(RYN_ZLIB_STATIC NAMES libz.a REQUIRED)
set(RYN_WIN_LIBS ${RYN_ZLIB_STATIC} comctl32 ole32 oleaut32 shell32 uuid user32 gdi32 advapi32)

add_library(ryn_engine STATIC ${RYN_NEUTRAL_SOURCES} ${RYN_WIN_SOURCES})
target_link_libraries(ryn_engine PUBLIC ${RYN_WIN_LIBS})
add_library(ryn_writer STATIC ${RYN_WRITER_SOURCES})
target_link_libraries(ryn_writer PUBLIC ryn_engine)

# Test executables run under Wine in a prefix of this build's own.
set(RYN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(EXISTS ${CMAKE_SOURCE_DIR}/tools/rynpack/CMakeLists.txt)
  add_subdirectory(tools/rynpack)
endif()
add_subdirectory(tests/win)
add_subdirectory(bench/win)
