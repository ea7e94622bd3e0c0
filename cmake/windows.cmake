# Windows build (MinGW-w64, 32-bit): the engine, its tests under Wine, the programs.
if(NOT RYNPACK)
  message(FATAL_ERROR "RYNPACK must name the host packer (out/rynpack)")
endif()
if(NOT RYN_PE_COMPACT)
  message(FATAL_ERROR "RYN_PE_COMPACT must name the host build's pe_compact (tools/rynpack/pe_compact)")
endif()
# The setup engine as rynpack setup takes it (script/CMakeLists.txt makes it).
set(RYN_SETUP_ENGINE ${RYN_OUT_DIR}/setup-engine.exe)

# Code for every processor Windows 95 and 98 run on, given the atomics the engine uses (the 486
# and later): GCC's i686 default uses cmov, which the 486, Pentium and Pentium MMX lack.
add_compile_options(-march=i486 -mtune=generic)
# The shipped programs (setup engine, uninstaller) start at system/startup_runtime.cpp's
# ProgramStart instead of MinGW's start-up code, which is built for the Pentium Pro.
set(RYN_PROGRAM_START_SOURCE ${CMAKE_SOURCE_DIR}/system/startup_runtime.cpp)
set(RYN_PROGRAM_START_LINK -nostartfiles -Wl,-e,_ProgramStart)

# zlib's inflate side (raw inflate, CRC-32) from its own sources in third_party/zlib,
# built small: only what the engine calls survives the link, the CRC tables are
# made at the first CRC instead of filling 8 KB of the program (the braided CRC
# stays), and the fixed code tables (2 KB) at the first fixed block, which
# PrepareInflate has the package's loading do before any thread inflates. The
# rest of zlib (deflate for the packer's tests) comes from
# libz-mingw-w64-dev's static archive, listed after it. The setup engine links
# it with link-time optimisation, except the inflate loop, which stays as built
# at -O2 (at -Os extraction ran some 12% slower); other programs take the
# ordinary code of the same objects. The CRC at -Os runs at 3.3 GB/s instead of
# 4.4 under Wine, some 15 ms more for 200 MB on one core, for 650 bytes less.
# Inflate names every fault it finds in the stream's msg, which nothing here
# reads (a damaged entry is refused by its result): the build compiles copies
# of inflate.c and inffast.c that leave those texts and their stores out, some
# 700 bytes of the program. The sources stay as released.
find_library(RYN_ZLIB_STATIC NAMES libz.a REQUIRED)
set(RYN_ZLIB_QUIET ${CMAKE_BINARY_DIR}/zlib-quiet)
foreach(name inflate inffast)
  set(source ${CMAKE_SOURCE_DIR}/third_party/zlib/${name}.c)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "strm->msg =[ \n]*\\(char \\*\\)\"[^\"]*\";" "" text "${text}")
  file(WRITE ${RYN_ZLIB_QUIET}/${name}.c.new "${text}")
  file(COPY_FILE ${RYN_ZLIB_QUIET}/${name}.c.new ${RYN_ZLIB_QUIET}/${name}.c ONLY_IF_DIFFERENT)
endforeach()
add_library(ryn_zlib STATIC
  ${RYN_ZLIB_QUIET}/inflate.c ${RYN_ZLIB_QUIET}/inffast.c
  ${CMAKE_SOURCE_DIR}/third_party/zlib/inftrees.c ${CMAKE_SOURCE_DIR}/third_party/zlib/crc32.c
  ${CMAKE_SOURCE_DIR}/third_party/zlib/zutil.c)
target_include_directories(ryn_zlib PUBLIC ${CMAKE_SOURCE_DIR}/third_party/zlib)
target_compile_definitions(ryn_zlib PRIVATE DYNAMIC_CRC_TABLE BUILDFIXED)
target_compile_options(ryn_zlib PRIVATE -Os -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -flto -ffat-lto-objects)
# The made tables stay in .bss: with data sections GCC gives them sections of their own that hold their zeros in the file.
set_source_files_properties(${CMAKE_SOURCE_DIR}/third_party/zlib/crc32.c PROPERTIES COMPILE_OPTIONS -fno-data-sections)
set_source_files_properties(${RYN_ZLIB_QUIET}/inffast.c PROPERTIES COMPILE_OPTIONS "-O2;-fno-lto")
set(RYN_WIN_LIBS ryn_zlib ${RYN_ZLIB_STATIC} comctl32 ole32 oleaut32 shell32 uuid user32 gdi32 advapi32 version)

# The engine library: every source of the engine's folders. WinMain lives
# apart, so that tests link the engine without a program around it.
file(GLOB RYN_ENGINE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/engine/*.cpp ${CMAKE_SOURCE_DIR}/package/*.cpp ${CMAKE_SOURCE_DIR}/system/*.cpp
  ${CMAKE_SOURCE_DIR}/install/*.cpp ${CMAKE_SOURCE_DIR}/pages/*.cpp)
list(REMOVE_ITEM RYN_ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/pages/win_main.cpp
  ${CMAKE_SOURCE_DIR}/package/adler32_unused.cpp ${RYN_PROGRAM_START_SOURCE})
add_library(ryn_engine STATIC ${RYN_ENGINE_SOURCES})
target_link_libraries(ryn_engine PUBLIC ${RYN_WIN_LIBS})
# The engine goes into the setup program: small, and nothing it does not use.
# No guard around function-local statics: the program sets each up on one thread,
# and the guard would bring the C++ runtime's locks and exception support (over 100 KB).
set(RYN_SMALL_CODE -Os -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-threadsafe-statics)
target_compile_options(ryn_engine PRIVATE ${RYN_SMALL_CODE})
add_library(ryn_writer STATIC ${RYN_WRITER_SOURCES})
target_link_libraries(ryn_writer PUBLIC ryn_engine)

# The engine's dialogs, icon, bitmap and manifest, for the programs and the GUI tests.
add_library(ryn_resources OBJECT resources/setup.rc)
target_include_directories(ryn_resources PRIVATE ${CMAKE_SOURCE_DIR})

# Test executables run under Wine in a prefix of this build's own.
set(RYN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(RYN_WINEARCH win32)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# GoogleTest built from its sources with the cross compiler: no prebuilt
# MinGW copy exists. Found where the distribution puts them, or given.
find_path(RYN_GOOGLETEST_SOURCE NAMES googletest/CMakeLists.txt
  PATHS /usr/src/googletest /usr/local/src/googletest /usr/share/googletest
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "GoogleTest source tree (the folder holding googletest/)")
if(NOT RYN_GOOGLETEST_SOURCE)
  message(FATAL_ERROR "GoogleTest sources not found: install googletest or set RYN_GOOGLETEST_SOURCE")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${RYN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

foreach(dir tools/rynpack uninstaller product tests/win script examples tests/e2e bench/win)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()
