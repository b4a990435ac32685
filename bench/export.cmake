# The benchmark exports through the command line's own export, made with the tests' builder.
target_link_libraries(bench_export PRIVATE quorvant_cli quorvant_testsupport)
