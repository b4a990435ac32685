# The conversions of pictures and sounds, checked with libjpeg, LAME and libsndfile themselves.
set(CONVERSION_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ConversionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundFileKindTest.cpp)
add_executable(test_conversion ${CONVERSION_TEST_SOURCES})
target_link_libraries(test_conversion PRIVATE quorvant_conversion quorvant_testsupport PkgConfig::CONVERSION_LIBS
  GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_conversion DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(test_conversion PRIVATE QUORVANT_CORPUS_DIR="${QUORVANT_CORPUS_DIR}")

if(QUORVANT_FUZZ)
  add_executable(fuzz_picture_conversion ${CMAKE_CURRENT_LIST_DIR}/fuzz/picture_conversion.cpp)
  target_link_libraries(fuzz_picture_conversion PRIVATE quorvant_conversion)
  target_link_options(fuzz_picture_conversion PRIVATE -fsanitize=fuzzer)
endif()
