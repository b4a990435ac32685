# The help: the viewer window (libchm and a QTextBrowser) and the help file Quorvant.chm,
# compiled from help/ with chmcmd and placed beside the program. Included from
# app/CMakeLists.txt once the targets quorvant_app and quorvant exist.
find_path(CHM_INCLUDE_DIR chm_lib.h REQUIRED)
find_library(CHM_LIBRARY chm REQUIRED)
find_program(CHMCMD chmcmd REQUIRED)
find_program(ICONV iconv REQUIRED)

set(_help_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(quorvant_help STATIC ${_help_dir}/HelpViewer.cpp ${_help_dir}/HelpViewer.h)
target_include_directories(quorvant_help PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${CHM_INCLUDE_DIR})
target_link_libraries(quorvant_help PUBLIC quorvant_core Qt6::Widgets ${CHM_LIBRARY})
if(TARGET quorvant_app)
  target_link_libraries(quorvant_app PUBLIC quorvant_help)
endif()

set(QUORVANT_HELP_FILE ${CMAKE_CURRENT_BINARY_DIR}/Quorvant.chm CACHE INTERNAL "The help file beside the program")
# The help's pages, pictures and project files.
set(_help_pages
  ${CMAKE_SOURCE_DIR}/help/commands.htm
  ${CMAKE_SOURCE_DIR}/help/formats.htm
  ${CMAKE_SOURCE_DIR}/help/images/window.png
  ${CMAKE_SOURCE_DIR}/help/index.hhk
  ${CMAKE_SOURCE_DIR}/help/index.htm
  ${CMAKE_SOURCE_DIR}/help/messages.htm
  ${CMAKE_SOURCE_DIR}/help/quorvant.hhp
  ${CMAKE_SOURCE_DIR}/help/style.css
  ${CMAKE_SOURCE_DIR}/help/toc.hhc
  ${CMAKE_SOURCE_DIR}/help/usage.htm
  ${CMAKE_SOURCE_DIR}/help/window.htm)
add_custom_command(
  OUTPUT ${QUORVANT_HELP_FILE}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/help -DWORK=${CMAKE_BINARY_DIR}/help-build
          -DOUT=${QUORVANT_HELP_FILE} -DCHMCMD=${CHMCMD} -DICONV=${ICONV} -P ${_help_dir}/CompileHelp.cmake
  DEPENDS ${_help_pages} ${_help_dir}/CompileHelp.cmake
  COMMENT "Compiling the help into Quorvant.chm"
  VERBATIM)
add_custom_target(quorvant_help_file ALL DEPENDS ${QUORVANT_HELP_FILE})
if(TARGET quorvant)
  add_dependencies(quorvant quorvant_help_file)
endif()
