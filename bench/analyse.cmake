# The benchmark's movie is made with the tests' movie builder.
target_sources(bench_analyse PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/SwfBuilder.cpp)
