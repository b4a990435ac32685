# The PNG benchmark writes its pictures with libpng and times libpng's decoding beside ours.
target_link_libraries(bench_png PRIVATE PNG::PNG ZLIB::ZLIB)
