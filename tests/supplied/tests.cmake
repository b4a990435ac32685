# The sample movie kept in samples/ is the one its generator writes (after changing
# tools/make_supplied_movies.cpp, copy the build's app/sample.swf to samples/).
if(TARGET quorvant_supplied_movies)
  add_test(NAME supplied.sample_matches_its_generator
           COMMAND ${CMAKE_COMMAND} -E compare_files ${QUORVANT_PROGRAM_DIR}/sample.swf ${CMAKE_SOURCE_DIR}/samples/sample.swf)
endif()

if(TARGET quorvant AND TARGET quorvant_help_file)
  add_test(NAME supplied.install_layout
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_layout.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/install-check)
endif()
