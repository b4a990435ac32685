# The render benchmark runs quorvant-cli and a probe of the editor's player, both beside the
# editor's program where the player page is.
add_executable(player_load_probe ${CMAKE_CURRENT_SOURCE_DIR}/probes/PlayerLoadProbe.cpp)
set_target_properties(player_load_probe PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${QUORVANT_PROGRAM_DIR})
target_link_libraries(player_load_probe PRIVATE quorvant_player quorvant_testsupport)
target_link_libraries(bench_editor_render PRIVATE quorvant_testsupport benchmark::benchmark_main)
target_include_directories(bench_editor_render PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(bench_editor_render quorvant-cli quorvant-render player_load_probe)
target_compile_definitions(bench_editor_render PRIVATE QUORVANT_CLI="$<TARGET_FILE:quorvant-cli>"
                           PLAYER_LOAD_PROBE="$<TARGET_FILE:player_load_probe>")
