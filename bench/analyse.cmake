# The benchmark's movie is made with the tests' movie builder.
target_link_libraries(bench_analyse PRIVATE quorvant_testsupport)
