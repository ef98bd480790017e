# Project-wide compile settings and the helpers every folder uses to declare its targets.

add_library(sv_warnings INTERFACE)
target_compile_options(sv_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false positives from inlined std::vector/std::string code at -O2.
  # -O3 adds -Wrestrict false positives inside std::string (GCC bug 105329). With precompiled headers it
  # also sees out-of-bounds copies in std::string concatenation, depending on a path literal's length;
  # real out-of-bounds access is the AddressSanitizer build's to catch.
  target_compile_options(sv_warnings INTERFACE -Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-dangling-reference -Wno-restrict -Wno-array-bounds)
endif()

if(SV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(SV_BUILD_FUZZ)
    # One build serves the sanitizer tests and the fuzz targets: every library also carries libFuzzer's
    # coverage hooks (the sanitizer runtime answers them where libFuzzer is not linked). UBSan's
    # "function" check is left out: with coverage it makes clang 14 fail on coroutines ("Cannot represent
    # a difference across sections").
    add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize=function)
  endif()
endif()

# Nearly every file reads the engine's headers, and through them the JSON library and the same standard
# headers: precompiled once per target they cost one compile instead of one per file. That pays with
# clang (the sanitizer build on 2 cores: 146 s instead of 207 s) but not with g++, whose large .gch files
# cost about what they save and hold back each target's first files (326 s without, 388 s with), so it
# is on for clang only.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(sv_pch_default ON)
else()
  set(sv_pch_default OFF)
endif()
option(SV_PCH "Precompile the standard and JSON headers most files read" ${sv_pch_default})
set(SV_PCH_HEADERS <algorithm> <cstdint> <functional> <map> <memory> <string> <vector> <nlohmann/json.hpp>)
function(sv_precompile target)
  if(SV_PCH)
    target_precompile_headers(${target} PRIVATE ${SV_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# sv_library(name SOURCES ... DEPS ...): a static library whose headers are included as "folder/File.h"
# relative to src/.
function(sv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE sv_warnings)
  sv_precompile(${name})
endfunction()

# sv_test(name SOURCES ... DEPS ... [LABELS ...]): a GoogleTest binary registered test by test with CTest.
# TIMEOUT: seconds per test (default 120); a whole team's evening of game processes needs more, above all
# in the sanitizer build on a small machine.
function(sv_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main sv_warnings)
  target_compile_definitions(${name} PRIVATE SV_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content"
                                             SV_CONTENT_SERVER_DIR="${PROJECT_SOURCE_DIR}/content-server"
                                             SV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  sv_precompile(${name} <gtest/gtest.h>)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()

function(sv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark sv_warnings)
  target_compile_definitions(${name} PRIVATE SV_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt, in name order, so that
# independent areas can be added without touching a shared list.
function(sv_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
