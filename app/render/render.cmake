# quorvant-render: the player without the editor's window, for quorvant-cli render and diff.
# It sits beside the editor in the build tree, where the player page is, and is installed
# beside quorvant-cli (the page is then found in share/quorvant/player).
add_executable(quorvant-render ${CMAKE_CURRENT_LIST_DIR}/RenderMain.cpp)
target_link_libraries(quorvant-render PRIVATE quorvant_player)
set_target_properties(quorvant-render PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUORVANT_PROGRAM_DIR})
add_dependencies(quorvant-render quorvant_player_files)
install(TARGETS quorvant-render RUNTIME DESTINATION bin)
