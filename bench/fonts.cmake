# The benchmark's movies are made with the tests' movie builder; FreeType is timed alone.
target_link_libraries(bench_fonts PRIVATE quorvant_testsupport PkgConfig::FONT_LIBS)
# The whole-process benchmark runs the program.
add_dependencies(bench_fonts quorvant-cli)
target_include_directories(bench_fonts PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(bench_fonts PRIVATE QUORVANT_CLI="$<TARGET_FILE:quorvant-cli>")
