# Copies the player page and the files Ruffle runs from (its loader, its two cores and their
# WebAssembly modules, its licences) and the Japanese fonts into one folder. Run with cmake -P and:
#   PAGE  the page's source folder   PACKAGE  the unpacked Ruffle package   OUT  the folder to fill
#   PROPORTIONAL_FONT  FIXED_FONT  FONT_LICENCE  the Japanese fonts and their licence, copied
#         to OUT/fonts as ipagp.ttf, ipag.ttf (the names the page asks for) and LICENSE_IPA
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/ruffle")
file(GLOB page_files "${PAGE}/*.html" "${PAGE}/*.js" "${PAGE}/*.css")
file(COPY ${page_files} DESTINATION "${OUT}")
file(GLOB ruffle_files "${PACKAGE}/ruffle.js" "${PACKAGE}/core.ruffle.*.js" "${PACKAGE}/*.wasm"
     "${PACKAGE}/LICENSE_*")
file(COPY ${ruffle_files} DESTINATION "${OUT}/ruffle")

file(MAKE_DIRECTORY "${OUT}/fonts")
file(COPY_FILE "${PROPORTIONAL_FONT}" "${OUT}/fonts/ipagp.ttf")
file(COPY_FILE "${FIXED_FONT}" "${OUT}/fonts/ipag.ttf")
file(COPY_FILE "${FONT_LICENCE}" "${OUT}/fonts/LICENSE_IPA")

# file(COPY) keeps the page's own time stamp; the build judges the staging by index.html.
file(TOUCH "${OUT}/index.html")
