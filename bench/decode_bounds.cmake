# The benchmark exports through the command line's own export and converts through its
# picture conversion, with movies made by the tests' builder.
target_link_libraries(bench_decode_bounds PRIVATE quorvant_cli quorvant_testsupport JPEG::JPEG)
