# The window's repaint benchmark: the editor library, its movies made with the tests' builder.
target_sources(bench_editor_paint PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/SwfBuilder.cpp)
target_link_libraries(bench_editor_paint PRIVATE quorvant_app)
