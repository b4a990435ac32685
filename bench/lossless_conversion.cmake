# The lossless conversion benchmark converts through the picture conversion and decodes and
# encodes its fixtures with giflib, libwebp and libpng directly.
target_link_libraries(bench_lossless_conversion PRIVATE quorvant_conversion PkgConfig::CONVERSION_LIBS PNG::PNG ZLIB::ZLIB)
target_include_directories(bench_lossless_conversion PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(bench_lossless_conversion PRIVATE QUORVANT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
