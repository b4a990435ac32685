# The whole-process benchmark runs quorvant-cli beside four small C programs of its own.
foreach(probe CStart JpegFloor CrashSafeCopy CrashSafeReplace)
  add_executable(bench_probe_${probe} ${CMAKE_CURRENT_SOURCE_DIR}/probes/${probe}.c)
  set_target_properties(bench_probe_${probe} PROPERTIES OUTPUT_NAME ${probe})
endforeach()
target_link_libraries(bench_probe_JpegFloor PRIVATE JPEG::JPEG)
add_dependencies(bench_cli_process quorvant-cli bench_probe_CStart bench_probe_JpegFloor bench_probe_CrashSafeCopy
  bench_probe_CrashSafeReplace)
target_link_libraries(bench_cli_process PRIVATE quorvant_testsupport)
target_include_directories(bench_cli_process PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(bench_cli_process PRIVATE QUORVANT_CLI="$<TARGET_FILE:quorvant-cli>"
  C_START="$<TARGET_FILE:bench_probe_CStart>" JPEG_FLOOR="$<TARGET_FILE:bench_probe_JpegFloor>"
  CRASH_SAFE_COPY="$<TARGET_FILE:bench_probe_CrashSafeCopy>"
  CRASH_SAFE_REPLACE="$<TARGET_FILE:bench_probe_CrashSafeReplace>")
