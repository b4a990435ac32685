# The apply benchmark runs the real quorvant-cli and times libpng and zlib beside it.
add_dependencies(bench_apply quorvant-cli)
target_link_libraries(bench_apply PRIVATE PNG::PNG ZLIB::ZLIB)
target_compile_definitions(bench_apply PRIVATE QUORVANT_CLI="$<TARGET_FILE:quorvant-cli>"
  QUORVANT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
