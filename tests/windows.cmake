# The Windows build's tests, run under Wine (tests/e2e/wine.sh, the
# build's CMAKE_CROSSCOMPILING_EMULATOR): the unit tests, and the black-box
# tests of topicvet and topicvet-ci through small scripts that start each
# program under Wine, so that the shell tests take them as they take the
# Linux build's.

set(wine ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine.sh)
set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(runners ${CMAKE_BINARY_DIR}/run)
file(MAKE_DIRECTORY ${runners})
foreach(program topicvet topicvet-ci topicvet-ls topicvet-html)
  if(TARGET ${program})
    file(GENERATE OUTPUT ${runners}/${program}
         CONTENT "#!/bin/sh\nTOPICVET_WINE_PREFIX='${wine_prefix}' exec '${wine}' '$<TARGET_FILE:${program}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                          GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

# Every test runs with the build's own Wine prefix; the first makes it, and
# starts the wineserver the others share.
function(add_wine_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "TOPICVET_WINE_PREFIX=${wine_prefix};TOPICVET_TARGET=windows"
    FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77)
endfunction()
add_test(NAME wine.prefix COMMAND ${runners}/topicvet-ci --version)
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300
                     SKIP_RETURN_CODE 77)

# GoogleTest built for Windows from Debian's googletest sources.
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL)
  # The sources are read through Wine's Z: drive.
  include(unit_tests.cmake)
  add_unit_tests(Z:${PROJECT_SOURCE_DIR})
  # Named as a target, a program runs through the build's emulator.
  add_wine_test(unit topicvet_tests)
  set_tests_properties(unit PROPERTIES TIMEOUT 600)
  if(TARGET topicvet_companion_tests)
    add_wine_test(companion-unit topicvet_companion_tests)
    set_tests_properties(companion-unit PROPERTIES TIMEOUT 900)
  endif()
  if(TARGET topicvet_html_tests)
    add_wine_test(html-unit topicvet_html_tests)
    set_tests_properties(html-unit PROPERTIES TIMEOUT 600)
  endif()
elseif("$ENV{TOPICVET_REQUIRE_TOOLS}" STREQUAL "1")
  message(FATAL_ERROR "GoogleTest's sources not found (googletest)")
else()
  message(STATUS "GoogleTest's sources not found: no unit tests on Windows")
endif()

file(GLOB golden_cases CONFIGURE_DEPENDS LIST_DIRECTORIES true
     ${CMAKE_CURRENT_SOURCE_DIR}/golden/*)
foreach(case_dir ${golden_cases})
  if(IS_DIRECTORY ${case_dir})
    get_filename_component(case_name ${case_dir} NAME)
    add_wine_test(golden.${case_name}
                  ${CMAKE_CURRENT_SOURCE_DIR}/e2e/golden_test.sh
                  ${runners}/topicvet ${CMAKE_CURRENT_SOURCE_DIR}/golden
                  ${case_name})
  endif()
endforeach()

# Windows' own rules: names in UTF-16, one file by any of its names, a
# listing held open or read-only, Ctrl-C.
add_executable(hold_open support/hold_open.cc)
add_wine_test(windows ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows_test.sh
              ${runners}/topicvet ${runners}/topicvet-ci
              $<TARGET_FILE:hold_open> $<TARGET_FILE:topicvet-ci>)
set_tests_properties(windows PROPERTIES TIMEOUT 300)

if(TARGET topicvet-ci)
  add_wine_test(ci ${CMAKE_CURRENT_SOURCE_DIR}/e2e/ci_test.sh
                ${runners}/topicvet ${runners}/topicvet-ci
                ${CMAKE_CURRENT_SOURCE_DIR}/golden)
  set_tests_properties(ci PROPERTIES TIMEOUT 300)
endif()

# topicvet-ls over stdio, as an LSP client drives it, with topicvet-html
# as its preview (and a preview that never stops when asked).
if(TARGET topicvet-ls)
  set(ls_preview)
  if(TARGET topicvet-html)
    add_executable(stubborn_preview support/stubborn_preview.cc)
    set(ls_preview $<TARGET_FILE:topicvet-html>
                   $<TARGET_FILE:stubborn_preview>)
  endif()
  add_wine_test(ls python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/ls_test.py
                ${runners}/topicvet-ls ${runners}/topicvet
                ${CMAKE_CURRENT_SOURCE_DIR}/golden ${ls_preview})
  set_tests_properties(ls PROPERTIES TIMEOUT 600)
endif()

# The same bytes as the Linux build's: the golden cases' inputs and 2,000
# generated sources, through topicvet and topicvet-ci in every format but
# SVG, and topicvet-html's exports, when a Linux build to compare with is
# named.
set(TOPICVET_LINUX_BUILD "" CACHE PATH
    "A Linux build of topicvet, whose outputs the Windows build's must equal")
if(TOPICVET_LINUX_BUILD)
  add_wine_test(same-as-linux python3
                ${CMAKE_CURRENT_SOURCE_DIR}/e2e/same_as_linux_test.py
                ${TOPICVET_LINUX_BUILD} ${runners}
                ${CMAKE_CURRENT_SOURCE_DIR}/golden 2000)
  set_tests_properties(same-as-linux PROPERTIES TIMEOUT 1500)
  # topicvet-html's export held to the Linux build's, and its preview.
  if(TARGET topicvet-html AND EXISTS ${TOPICVET_LINUX_BUILD}/topicvet-html)
    add_wine_test(html python3
                  ${CMAKE_CURRENT_SOURCE_DIR}/e2e/html_windows_test.py
                  ${runners}/topicvet-html ${TOPICVET_LINUX_BUILD}/topicvet-html
                  ${CMAKE_CURRENT_SOURCE_DIR}/golden)
    set_tests_properties(html PROPERTIES TIMEOUT 300)
  endif()
endif()
