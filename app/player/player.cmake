# The embedded player: Ruffle (npm @ruffle-rs/ruffle, pinned) in a Qt WebEngine view.
# Included from app/CMakeLists.txt once the targets quorvant_app and quorvant exist.
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineCore WebEngineWidgets WebChannel)
find_package(ZLIB REQUIRED)

set(QUORVANT_RUFFLE_VERSION 0.6.0)
set(QUORVANT_RUFFLE_SHA512
    3f65f5cc310d06888bb766633dcb14cda0f1a11edf545d9ed54fdb8bb85b2004048e4ca4c658d2a06f0081bcb01ef9555732fd639b4864c46a0f0226df58e03c)
set(QUORVANT_RUFFLE_TARBALL "" CACHE FILEPATH
    "A local copy of the @ruffle-rs/ruffle package tarball to use instead of fetching it (checked all the same)")

set(_player_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(quorvant_player STATIC ${_player_dir}/RufflePlayer.cpp ${_player_dir}/PlayerMovie.cpp
            ${_player_dir}/RufflePlayer.h ${_player_dir}/PlayerMovie.h)
set_target_properties(quorvant_player PROPERTIES AUTOMOC ON)
target_include_directories(quorvant_player PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quorvant_player PUBLIC quorvant_core Qt6::Widgets Qt6::WebEngineCore Qt6::WebEngineWidgets
                      Qt6::WebChannel ZLIB::ZLIB)

# Ruffle's files, fetched once into the build tree by npm and checked against the pin. The
# unpacked files keep the tarball's old time stamps, so the build judges the fetch by a stamp
# that the fetch writes last.
set(_ruffle_root ${CMAKE_BINARY_DIR}/_deps/ruffle-${QUORVANT_RUFFLE_VERSION})
set(_ruffle_stamp ${_ruffle_root}/unpacked.stamp)
add_custom_command(
  OUTPUT ${_ruffle_stamp}
  COMMAND ${CMAKE_COMMAND} -DVERSION=${QUORVANT_RUFFLE_VERSION} -DSHA512=${QUORVANT_RUFFLE_SHA512}
          -DDEST=${_ruffle_root} -DTARBALL=${QUORVANT_RUFFLE_TARBALL} -P ${_player_dir}/FetchRuffle.cmake
  DEPENDS ${_player_dir}/FetchRuffle.cmake
  COMMENT "Fetching @ruffle-rs/ruffle@${QUORVANT_RUFFLE_VERSION} with npm"
  VERBATIM)

# Ruffle's own device font has Latin letters only: Japanese text in a device font would be
# blank. The IPA Gothic fonts (proportional and fixed width) are copied beside the page, with
# their licence, and the page hands them to Ruffle.
set(QUORVANT_JAPANESE_FONT_DIR /usr/share/fonts/opentype/ipafont-gothic CACHE PATH
    "The folder holding the IPA Gothic fonts ipagp.ttf and ipag.ttf (Debian package fonts-ipafont-gothic)")
set(QUORVANT_JAPANESE_FONT_LICENCE /usr/share/doc/fonts-ipafont-gothic/copyright CACHE FILEPATH
    "The IPA Gothic fonts' licence, copied beside them")
set(_player_fonts ${QUORVANT_JAPANESE_FONT_DIR}/ipagp.ttf ${QUORVANT_JAPANESE_FONT_DIR}/ipag.ttf
    ${QUORVANT_JAPANESE_FONT_LICENCE})
foreach(_font_file IN LISTS _player_fonts)
  if(NOT EXISTS ${_font_file})
    message(FATAL_ERROR "${_font_file} is missing: the player shows Japanese text with the IPA Gothic fonts. "
                        "Install the Debian package fonts-ipafont-gothic, or point QUORVANT_JAPANESE_FONT_DIR "
                        "and QUORVANT_JAPANESE_FONT_LICENCE at a copy of its files.")
  endif()
endforeach()

# The page and Ruffle beside the program: <program folder>/player/.
set(QUORVANT_PROGRAM_DIR ${CMAKE_CURRENT_BINARY_DIR} CACHE INTERNAL "The program's folder in the build tree")
set(QUORVANT_PLAYER_OUT ${CMAKE_CURRENT_BINARY_DIR}/player CACHE INTERNAL "The player page beside the program")
set(_player_page
  ${_player_dir}/page/index.html
  ${_player_dir}/page/player.css
  ${_player_dir}/page/player.js
  ${_player_dir}/page/frame.css
  ${_player_dir}/page/frame.js)
add_custom_command(
  OUTPUT ${QUORVANT_PLAYER_OUT}/index.html
  COMMAND ${CMAKE_COMMAND} -DPAGE=${_player_dir}/page -DPACKAGE=${_ruffle_root}/package
          -DPROPORTIONAL_FONT=${QUORVANT_JAPANESE_FONT_DIR}/ipagp.ttf -DFIXED_FONT=${QUORVANT_JAPANESE_FONT_DIR}/ipag.ttf
          -DFONT_LICENCE=${QUORVANT_JAPANESE_FONT_LICENCE} -DOUT=${QUORVANT_PLAYER_OUT} -P ${_player_dir}/StagePlayerFiles.cmake
  DEPENDS ${_player_page} ${_ruffle_stamp} ${_player_fonts} ${_player_dir}/StagePlayerFiles.cmake
  COMMENT "Placing the player page, Ruffle and the Japanese fonts beside the program"
  VERBATIM)
add_custom_target(quorvant_player_files ALL DEPENDS ${QUORVANT_PLAYER_OUT}/index.html)
add_dependencies(quorvant_player quorvant_player_files)

if(TARGET quorvant_app)
  target_link_libraries(quorvant_app PUBLIC quorvant_player)
endif()

# The files supplied beside the program, written by the generator tools/make_supplied_movies:
# the placeholder movie __dummy.swf and the bundled sample movie.
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/__dummy.swf ${CMAKE_CURRENT_BINARY_DIR}/sample.swf
  COMMAND make_supplied_movies ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS make_supplied_movies
  COMMENT "Writing __dummy.swf and sample.swf beside the program"
  VERBATIM)
add_custom_target(quorvant_supplied_movies ALL
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/__dummy.swf ${CMAKE_CURRENT_BINARY_DIR}/sample.swf)
if(TARGET quorvant)
  add_dependencies(quorvant quorvant_player_files quorvant_supplied_movies)
endif()
