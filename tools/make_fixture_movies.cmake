# The fixture generator is written with the tests' movie builder.
target_sources(make_fixture_movies PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/SwfBuilder.cpp)
target_include_directories(make_fixture_movies PRIVATE ${CMAKE_SOURCE_DIR}/tests)
