# quorvant-cli render and diff, with the player program beside the editor (no display needed).
if(TARGET quorvant-render)
  add_test(NAME cli.render_diff
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/render_diff.sh $<TARGET_FILE:quorvant-cli>
                   ${CMAKE_CURRENT_BINARY_DIR}/cli-render_diff ${QUORVANT_PROGRAM_DIR}/sample.swf)
  set_tests_properties(cli.render_diff PROPERTIES TIMEOUT 600 ENVIRONMENT "QUORVANT_CORPUS_DIR=${QUORVANT_CORPUS_DIR}")
endif()
