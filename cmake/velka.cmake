# Helpers shared by the folders' CMakeLists.

# python3, for build-time tables and as the reference the kit's test programs
# are compared with: the interpreter itself rather than a launcher script in
# front of it.
find_program(VELKA_PYTHON3 python3 REQUIRED)
execute_process(COMMAND ${VELKA_PYTHON3} -c "import sys; print(sys.executable)"
                OUTPUT_VARIABLE python3_real OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE python3_rc)
if(python3_rc EQUAL 0 AND EXISTS "${python3_real}")
  set(VELKA_PYTHON3 ${python3_real})
endif()

# Every library that the emulator binary links, in the order they were declared.
set(VELKA_APP_LIBS "" CACHE INTERNAL "")

# The options that make every function entry of firmware code count one block
# of work.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang has no exclude list; counting after inlining leaves out most of
  # the system headers' small functions all the same.
  set(VELKA_FIRMWARE_OPTIONS -finstrument-functions-after-inlining)
else()
  set(VELKA_FIRMWARE_OPTIONS -finstrument-functions
      -finstrument-functions-exclude-file-list=/usr/include,/usr/lib)
endif()

# velka_library(NAME [FIRMWARE] [DEPS lib...] [DIR folder]): a static library of
# every .cpp/.c in the folder (RECURSE: and below it, less EXCLUDE regexes). FIRMWARE code is compiled with
# -finstrument-functions so that every function entry counts one block of work.
function(velka_library name)
  cmake_parse_arguments(V "FIRMWARE;NOAPP;RECURSE" "DIR" "DEPS;EXCLUDE" ${ARGN})
  if(NOT V_DIR)
    set(V_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(V_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${V_DIR}/*.cpp ${V_DIR}/*.c)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${V_DIR}/*.cpp ${V_DIR}/*.c)
  endif()
  foreach(ex ${V_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads ${V_DEPS})
  if(V_FIRMWARE)
    target_compile_options(${name} PRIVATE ${VELKA_FIRMWARE_OPTIONS})
  endif()
  if(NOT V_NOAPP)
    set(VELKA_APP_LIBS ${VELKA_APP_LIBS} ${name} CACHE INTERNAL "")
  endif()
endfunction()

# velka_test(NAME LIBS lib... [DIR folder]): one GoogleTest binary of every
# *_test.cpp in the folder, registered with CTest.
function(velka_test name)
  cmake_parse_arguments(V "" "DIR" "LIBS" ${ARGN})
  if(NOT V_DIR)
    set(V_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${V_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${V_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # Tests find their fixtures and peers from the source tree, not from __FILE__
  # (which a compiler cache may have made relative).
  target_compile_definitions(${name} PRIVATE VELKA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()

# velka_time_limit(SECONDS test...): the tests' time limit. The figures are
# for the normal build; a sanitizer build does the same work several times
# slower, so its limits are that much longer.
function(velka_time_limit seconds)
  set(scale 1)
  if(VELKA_SANITIZE)
    set(scale 4)
  endif()
  math(EXPR limit "${seconds} * ${scale}")
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${limit})
endfunction()

# In a ThreadSanitizer build every test registered here runs through
# tests/tsan/tsan_run.py, so that a race report fails the test that made it
# even where the test's script keeps the program's standard error to itself.
# (The tests GoogleTest discovers are not registered through add_test: their
# binaries end with a failing status of their own after a report.)
if(VELKA_SANITIZE STREQUAL "tsan")
  # the interpreter itself, not a launcher in front of it
  find_program(VELKA_TSAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(VELKA_TSAN_PYTHON3 python3 REQUIRED)
  function(add_test)
    cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME;WORKING_DIRECTORY" "COMMAND;CONFIGURATIONS")
    if(NOT T_NAME OR NOT T_COMMAND)
      _add_test(${ARGV})
      return()
    endif()
    list(POP_FRONT T_COMMAND program)
    if(TARGET ${program})
      set(program $<TARGET_FILE:${program}>)
    endif()
    set(extra "")
    if(T_WORKING_DIRECTORY)
      list(APPEND extra WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
    endif()
    if(T_CONFIGURATIONS)
      list(APPEND extra CONFIGURATIONS ${T_CONFIGURATIONS})
    endif()
    _add_test(NAME ${T_NAME}
      COMMAND ${VELKA_TSAN_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/tsan/tsan_run.py
              ${CMAKE_BINARY_DIR}/tsan-reports/${T_NAME} ${program} ${T_COMMAND}
      ${extra})
  endfunction()
endif()
