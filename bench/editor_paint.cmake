# The window's repaint benchmark: the editor library, its movies made with the tests' builder.
target_link_libraries(bench_editor_paint PRIVATE quorvant_app quorvant_testsupport)
