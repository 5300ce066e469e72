# Small helpers that keep the per-folder CMake files short and alike.

# tavrel_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l])
# One GoogleTest program; each test case becomes a CTest test.
function(tavrel_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Under Wine the tree is reached through drive Z:, which maps the Linux root.
  set(tree_prefix "")
  if(WIN32)
    set(tree_prefix "Z:")
  endif()
  target_compile_definitions(${T_NAME} PRIVATE TAVREL_SOURCE_DIR="${tree_prefix}${CMAKE_SOURCE_DIR}"
    TAVREL_BINARY_DIR="${tree_prefix}${CMAKE_BINARY_DIR}")
  # Helpers shared by the test folders (tests/support).
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  # An empty LABELS value would swallow the next keyword, so it is passed only when given.
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(WIN32)
    # Listing the cases would run Wine at build time: one CTest test per program instead.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${T_NAME} PROPERTIES ${props})
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES ${props}
    DISCOVERY_TIMEOUT 60)
endfunction()

# tavrel_add_drive_run(NAME name DRIVE kind FILTER gtest-filter LABELS l)
# The end-to-end tests of a test program once more against another virtual drive: the
# environment variable TAVREL_TEST_DRIVE=kind makes the fixtures (tests/support) choose it.
# The CTest names start with "kind:"; the label drive-kind selects the runs.
function(tavrel_add_drive_run)
  cmake_parse_arguments(D "" "NAME;DRIVE;FILTER" "LABELS" ${ARGN})
  gtest_discover_tests(${D_NAME}
    TEST_PREFIX "${D_DRIVE}:"
    TEST_FILTER "${D_FILTER}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES TIMEOUT 300 ENVIRONMENT "TAVREL_TEST_DRIVE=${D_DRIVE}"
               LABELS "${D_LABELS};drive-${D_DRIVE}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tavrel_add_bench(NAME name SOURCES a.cpp LIBS lib1)
function(tavrel_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# tavrel_add_fuzzer(NAME name SOURCES a.cpp LIBS lib1)
function(tavrel_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${F_NAME})
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt (tests/, bench/, fuzz/ mirror the sources).
function(tavrel_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${dirs})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# tavrel_platform_sources(VAR): keeps in the list VAR the platform files of the system built for:
# file names with "posix" or "linux" on Linux, with "windows" on Windows (names only: a folder of
# the checkout may be called anything).
function(tavrel_platform_sources var)
  if(WIN32)
    list(FILTER ${var} EXCLUDE REGEX "[^/]*(posix|linux)[^/]*\\.cpp$")
  else()
    list(FILTER ${var} EXCLUDE REGEX "[^/]*windows[^/]*\\.cpp$")
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()
