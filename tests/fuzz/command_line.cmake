# The command line's fuzz target runs the real sub-commands: the command line's library and
# its command table (main.cpp with its main() compiled out).
target_sources(fuzz_command_line PRIVATE ${CMAKE_SOURCE_DIR}/cli/main.cpp)
target_compile_definitions(fuzz_command_line PRIVATE QUORVANT_CLI_NO_MAIN QUORVANT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(fuzz_command_line PRIVATE quorvant_cli quorvant_testsupport)
