# The editor end to end under Xvfb: the real program driven through its window, the player
# checked by its pixels, the saved movie read back by quorvant-cli.
if(TARGET quorvant_app AND TARGET quorvant_player AND TARGET quorvant_help)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(e2e_editor ${CMAKE_CURRENT_LIST_DIR}/EditorEndToEnd.cpp)
  target_link_libraries(e2e_editor PRIVATE quorvant_app quorvant_testsupport Qt6::Test)
  set_target_properties(e2e_editor PROPERTIES AUTOMOC ON)
  add_dependencies(e2e_editor quorvant_player_files quorvant_supplied_movies quorvant_help_file)

  # Without xvfb-run the script says so and the test is reported as skipped.
  add_test(NAME e2e.editor
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_e2e.sh $<TARGET_FILE:e2e_editor> $<TARGET_FILE:quorvant-cli>
                   ${QUORVANT_PROGRAM_DIR} ${CMAKE_CURRENT_BINARY_DIR}/e2e-work ${CMAKE_CURRENT_BINARY_DIR}/e2e-artefacts)
  set_tests_properties(e2e.editor PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
endif()
