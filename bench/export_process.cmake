# The whole-process benchmark runs quorvant-cli beside a small C program of its own.
add_executable(bench_probe_ExportFloor ${CMAKE_CURRENT_SOURCE_DIR}/probes/ExportFloor.c)
set_target_properties(bench_probe_ExportFloor PROPERTIES OUTPUT_NAME ExportFloor)
add_dependencies(bench_export_process quorvant-cli bench_probe_ExportFloor)
target_link_libraries(bench_export_process PRIVATE quorvant_testsupport)
target_include_directories(bench_export_process PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(bench_export_process PRIVATE QUORVANT_CLI="$<TARGET_FILE:quorvant-cli>"
  EXPORT_FLOOR="$<TARGET_FILE:bench_probe_ExportFloor>")
