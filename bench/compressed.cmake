# The benchmark's movie is made with the tests' movie builder; it lists through the command
# line's own loader.
target_link_libraries(bench_compressed PRIVATE quorvant_cli quorvant_testsupport)
