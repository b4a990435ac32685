# The command line's fuzz target runs the real sub-commands: every source of quorvant-cli (its
# main() compiled out), with the program's own include folders and libraries.
# The conversions are linked in rather than opened as the program's module.
set(fuzz_cli_sources ${CLI_SOURCES})
list(REMOVE_ITEM fuzz_cli_sources cli/ConversionLoader.cpp platform/conversion/FileKind.cpp platform/conversion/PictureTriage.cpp)
list(TRANSFORM fuzz_cli_sources PREPEND ${CMAKE_SOURCE_DIR}/)
target_sources(fuzz_command_line PRIVATE ${fuzz_cli_sources})
target_compile_definitions(fuzz_command_line PRIVATE QUORVANT_CLI_NO_MAIN QUORVANT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
get_target_property(fuzz_cli_includes quorvant-cli INCLUDE_DIRECTORIES)
get_target_property(fuzz_cli_libraries quorvant-cli LINK_LIBRARIES)
if(fuzz_cli_includes)
  target_include_directories(fuzz_command_line PRIVATE ${fuzz_cli_includes})
endif()
target_link_libraries(fuzz_command_line PRIVATE ${fuzz_cli_libraries} quorvant_conversion quorvant_testsupport)
