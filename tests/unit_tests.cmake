# The unit test programs, for the Linux and the Windows builds alike:
# add_unit_tests(SOURCE_DIR) makes topicvet_test_support, topicvet_tests
# and (with topicvet-ls) topicvet_companion_tests and topicvet_html_tests,
# which read the sources
# under SOURCE_DIR (Wine's Z: drive for the Windows build). The companions'
# tests of POSIX's modes, owners, links and named pipes are left out on
# Windows; the fixes' outputs are held to Linux's there by same-as-linux.
function(add_unit_tests source_dir)
  # What the unit tests share: line-by-line harnesses over a run in memory.
  add_library(topicvet_test_support STATIC support/line_harness.cc)
  target_include_directories(topicvet_test_support PUBLIC .)
  target_link_libraries(topicvet_test_support PUBLIC topicvet_lib)

  add_executable(topicvet_tests
    ../src/io/byte_masks_test.cc
    ../src/io/typed_arguments_test.cc
    ../src/io/file_watch_test.cc
    ../src/io/help_syntax_test.cc
    ../src/io/line_reader_test.cc
    ../src/io/listing_file_test.cc
    ../src/io/text_stretch_test.cc
    ../src/io/system_test.cc
    ../src/io/whole_file_test.cc
    ../src/state/message_catalog_test.cc
    ../src/state/report_test.cc
    ../src/checks/command_line_test.cc
    ../src/checks/line_columns_test.cc
    ../src/checks/text_line_test.cc
    ../src/checks/topic_table_test.cc
    ../src/run/check_run_test.cc
    ../src/run/summary_test.cc
  )
  target_link_libraries(topicvet_tests PRIVATE topicvet_test_support
                                               GTest::gtest GTest::gtest_main)
  # The catalogue's test reads the manual pages.
  target_compile_definitions(topicvet_tests PRIVATE
                             TOPICVET_SOURCE_DIR="${source_dir}")

  # The companions' modules, on small documents and records.
  if(TARGET topicvet_ls_lib)
    set(posix_only)
    if(NOT WIN32)
      set(posix_only ../src/ci/companions_test.cc ../src/ci/fix_files_test.cc)
    endif()
    add_executable(topicvet_companion_tests
      ../src/front/document_test.cc
      ../src/front/fix_lines_test.cc
      ../src/front/fixes_test.cc
      ../src/front/graph_test.cc
      ../src/front/results_test.cc
      ../src/ci/findings_test.cc
      ../src/ci/matchers_test.cc
      ../src/ci/options_test.cc
      ../src/ls/framing_test.cc
      ../src/ls/edit_script_test.cc
      ../src/ls/server_test.cc
      ../src/ls/text_positions_test.cc
      ${posix_only}
    )
    target_link_libraries(topicvet_companion_tests PRIVATE
                          topicvet_test_support topicvet_ci_lib topicvet_ls_lib
                          GTest::gtest GTest::gtest_main)
    # The matchers' test reads contrib/.
    target_compile_definitions(topicvet_companion_tests PRIVATE
                               TOPICVET_SOURCE_DIR="${source_dir}")
  endif()

  # topicvet-html's modules, with a checker of the pages they write.
  if(TARGET topicvet_html_lib)
    set(html_posix_only)
    if(NOT WIN32)
      set(html_posix_only ../src/html/site_dir_posix_test.cc)
    endif()
    add_library(topicvet_html_test_support STATIC support/html_check.cc)
    target_include_directories(topicvet_html_test_support PUBLIC .)
    target_link_libraries(topicvet_html_test_support PUBLIC topicvet_html_lib)
    add_executable(topicvet_html_tests
      ../src/front/page_names_test.cc
      ../src/html/html_text_test.cc
      ../src/html/reader_aids_test.cc
      ../src/html/site_dir_test.cc
      ../src/html/site_test.cc
      ${html_posix_only}
    )
    target_link_libraries(topicvet_html_tests PRIVATE
                          topicvet_html_test_support
                          GTest::gtest GTest::gtest_main)
  endif()
endfunction()
