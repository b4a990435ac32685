# The benchmark's movies are made with the tests' movie builder; FreeType is timed alone.
target_link_libraries(bench_fonts PRIVATE quorvant_testsupport PkgConfig::FONT_LIBS)
