# The sound conversion benchmark calls the conversion in process and runs sox and lame.
target_link_libraries(bench_sound_conversion PRIVATE quorvant_conversion PkgConfig::CONVERSION_LIBS)
