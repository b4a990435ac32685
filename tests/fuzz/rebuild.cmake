# The replacement files are made with the tests' fixture makers.
target_link_libraries(fuzz_rebuild PRIVATE quorvant_testsupport)
