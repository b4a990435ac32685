# The progressive JPEG benchmark runs quorvant-cli and jpegtran (libjpeg-turbo-progs).
add_dependencies(bench_jpeg_transcode quorvant-cli)
target_link_libraries(bench_jpeg_transcode PRIVATE JPEG::JPEG)
target_include_directories(bench_jpeg_transcode PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(bench_jpeg_transcode PRIVATE QUORVANT_CLI="$<TARGET_FILE:quorvant-cli>"
  QUORVANT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
