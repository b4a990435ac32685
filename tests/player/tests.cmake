# The player's movie preparation (no window), and the player itself shown under Xvfb.
if(TARGET quorvant_player)
  set(player_test_sources
    ${CMAKE_CURRENT_LIST_DIR}/PlayerMovieTest.cpp)
  add_executable(test_player ${player_test_sources})
  target_link_libraries(test_player PRIVATE quorvant_player GTest::gtest GTest::gtest_main ZLIB::ZLIB)
  gtest_discover_tests(test_player DISCOVERY_TIMEOUT 60)

  # The check of the player alone: shows RufflePlayer in a window and reads its pixels. It
  # runs beside the program, where the player's page is.
  add_executable(player_check ${CMAKE_CURRENT_LIST_DIR}/PlayerCheck.cpp)
  set_target_properties(player_check PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${QUORVANT_PROGRAM_DIR})
  target_link_libraries(player_check PRIVATE quorvant_player quorvant_testsupport GTest::gtest ZLIB::ZLIB PkgConfig::FONT_LIBS)

  # Without xvfb-run the script says so and the tests are reported as skipped.
  add_test(NAME player.check
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_check.sh $<TARGET_FILE:player_check> --gtest_filter=-PlayerCorpusCheck.*)
  set_tests_properties(player.check PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
  # The movies of the shared corpus (skipped when it is absent).
  add_test(NAME player.check.corpus
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_check.sh $<TARGET_FILE:player_check> --gtest_filter=PlayerCorpusCheck.*)
  set_tests_properties(player.check.corpus PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)

  # A sample of the corpus rewritten with every bitmap replaced and the shapes kept in place,
  # played by the real player beside the program.
  add_executable(corpus_play_check ${CMAKE_CURRENT_LIST_DIR}/corpus/CorpusPlayCheck.cpp)
  set_target_properties(corpus_play_check PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${QUORVANT_PROGRAM_DIR})
  target_link_libraries(corpus_play_check PRIVATE quorvant_player quorvant_testsupport GTest::gtest)
  target_compile_definitions(corpus_play_check PRIVATE QUORVANT_CORPUS_DIR="${QUORVANT_CORPUS_DIR}")
  add_test(NAME player.corpus_fit COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_check.sh $<TARGET_FILE:corpus_play_check>)
  set_tests_properties(player.corpus_fit PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
endif()
