# The PNG level benchmark writes through export's PNG writer and through libpng directly.
target_link_libraries(bench_png_level PRIVATE PNG::PNG)
target_include_directories(bench_png_level PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
