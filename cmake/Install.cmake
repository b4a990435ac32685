# cmake --install: the editor where a Linux desktop expects it.
#   bin/quorvant, bin/quorvant-start        the program and its launcher (start folder of the user)
#   share/quorvant/                         __dummy.swf, Quorvant.chm, samples/sample.swf
#   share/quorvant/player/                  the player page and Ruffle, found from bin/../share
#   share/applications/quorvant.desktop     the menu entry
#   share/icons/hicolor/*/apps/quorvant.*   the icon
include(GNUInstallDirs)

if(TARGET quorvant)
  set(_data ${CMAKE_INSTALL_DATADIR}/quorvant)
  install(TARGETS quorvant RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/quorvant-start DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${QUORVANT_PLAYER_OUT}/ DESTINATION ${_data}/player)
  install(FILES ${QUORVANT_PROGRAM_DIR}/__dummy.swf ${QUORVANT_HELP_FILE} DESTINATION ${_data})
  install(FILES ${QUORVANT_PROGRAM_DIR}/sample.swf DESTINATION ${_data}/samples)

  install(FILES ${CMAKE_SOURCE_DIR}/packaging/quorvant.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 32 64)
    set(_png ${CMAKE_SOURCE_DIR}/app/artwork/128-${size}.png)
    if(size EQUAL 64)
      set(_png ${CMAKE_SOURCE_DIR}/app/artwork/128.png)
    endif()
    if(EXISTS ${_png})
      install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quorvant.png)
    endif()
  endforeach()

  # The menu entry runs the launcher by its installed path, under whatever prefix is used.
  install(CODE "
    set(_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(NOT IS_ABSOLUTE \"\${_prefix}\")
      get_filename_component(_prefix \"\${_prefix}\" ABSOLUTE)
    endif()
    file(READ \"${CMAKE_SOURCE_DIR}/packaging/quorvant.desktop\" _entry)
    string(REPLACE \"@QUORVANT_START@\" \"\${_prefix}/${CMAKE_INSTALL_BINDIR}/quorvant-start\" _entry \"\${_entry}\")
    set(_dir \"\$ENV{DESTDIR}\${_prefix}/${CMAKE_INSTALL_DATADIR}/applications\")
    file(MAKE_DIRECTORY \"\${_dir}\")
    file(WRITE \"\${_dir}/quorvant.desktop\" \"\${_entry}\")
    message(STATUS \"Installing: \${_dir}/quorvant.desktop\")
  ")
endif()
