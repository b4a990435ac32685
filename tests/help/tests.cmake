# The compiled help file and its viewer (offscreen, no display needed).
if(TARGET quorvant_help AND TARGET quorvant_help_file)
  set(help_test_sources
    ${CMAKE_CURRENT_LIST_DIR}/HelpViewerTest.cpp)
  add_executable(test_help ${help_test_sources})
  target_include_directories(test_help PRIVATE ${CHM_INCLUDE_DIR})
  target_link_libraries(test_help PRIVATE quorvant_help GTest::gtest)
  target_compile_definitions(test_help PRIVATE QUORVANT_HELP_FILE="${QUORVANT_HELP_FILE}")
  add_dependencies(test_help quorvant_help_file)
  gtest_discover_tests(test_help DISCOVERY_TIMEOUT 60)
endif()
