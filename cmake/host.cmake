# Host build: the packer, host tools and tests, the fuzzer.
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

add_library(ryn_neutral STATIC ${RYN_NEUTRAL_SOURCES})
target_link_libraries(ryn_neutral PUBLIC ZLIB::ZLIB)
add_library(ryn_writer STATIC ${RYN_WRITER_SOURCES})
target_link_libraries(ryn_writer PUBLIC ryn_neutral Threads::Threads)

find_package(GTest REQUIRED)

add_subdirectory(tools/rynpack)
add_subdirectory(tests/host)
add_subdirectory(tests/tools)
add_subdirectory(product/art)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_subdirectory(tests/fuzz)
endif()
add_subdirectory(bench/host)
