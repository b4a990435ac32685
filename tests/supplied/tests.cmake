# The sample movie kept in samples/ is the one its generator writes (rerun
# make_supplied_movies into samples/ after changing the generator).
if(TARGET quorvant_supplied_movies)
  add_test(NAME supplied.sample_matches_its_generator
           COMMAND ${CMAKE_COMMAND} -E compare_files ${QUORVANT_PROGRAM_DIR}/sample.swf ${CMAKE_SOURCE_DIR}/samples/sample.swf)
endif()
