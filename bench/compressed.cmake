# The benchmark's movie is made with the tests' movie builder; it lists through the command
# line's own loader.
target_sources(bench_compressed PRIVATE ${CMAKE_SOURCE_DIR}/cli/MovieLoading.cpp)
target_link_libraries(bench_compressed PRIVATE quorvant_testsupport)
