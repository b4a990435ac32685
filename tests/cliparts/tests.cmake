# The command line's own modules (the folder runner, PO files, digests, apply's picture files),
# tested on their own.
add_executable(test_cliparts ${CMAKE_CURRENT_LIST_DIR}/FolderBatchTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PoFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileHashTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ReplacementFilesTest.cpp)
target_link_libraries(test_cliparts PRIVATE quorvant_cli quorvant_testsupport GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_cliparts DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# quorvant-cli export run on fixture movies; its files read back by PIL, wave and gettext.
add_executable(test_export_command ${CMAKE_CURRENT_LIST_DIR}/ExportCommandTest.cpp)
target_link_libraries(test_export_command PRIVATE quorvant_core quorvant_testsupport nlohmann_json::nlohmann_json
                      GTest::gtest GTest::gtest_main)
add_dependencies(test_export_command quorvant-cli)
target_compile_definitions(test_export_command PRIVATE
  QUORVANT_CORPUS_DIR="${QUORVANT_CORPUS_DIR}"
  QUORVANT_CLI="$<TARGET_FILE:quorvant-cli>"
  READ_EXPORT_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/read_export.py")
gtest_discover_tests(test_export_command DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# quorvant-cli texts and apply --static-text run on a fixture movie.
add_executable(test_texts_command ${CMAKE_CURRENT_LIST_DIR}/TextsCommandTest.cpp)
target_link_libraries(test_texts_command PRIVATE quorvant_core quorvant_testsupport nlohmann_json::nlohmann_json
                      GTest::gtest GTest::gtest_main)
add_dependencies(test_texts_command quorvant-cli)
target_compile_definitions(test_texts_command PRIVATE QUORVANT_CLI="$<TARGET_FILE:quorvant-cli>")
gtest_discover_tests(test_texts_command DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
