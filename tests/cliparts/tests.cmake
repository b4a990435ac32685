# The command line's own modules (the folder runner, PO files), tested on their own.
add_executable(test_cliparts ${CMAKE_CURRENT_LIST_DIR}/FolderBatchTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PoFileTest.cpp
  ${CMAKE_SOURCE_DIR}/cli/FolderBatch.cpp ${CMAKE_SOURCE_DIR}/cli/PoFile.cpp)
target_include_directories(test_cliparts PRIVATE ${GETTEXTPO_INCLUDE_DIR})
target_link_libraries(test_cliparts PRIVATE quorvant_core quorvant_testsupport ${GETTEXTPO_LIBRARY} GTest::gtest
                      GTest::gtest_main)
gtest_discover_tests(test_cliparts DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
