# Copies the player page and the files Ruffle runs from (its loader, its two cores and their
# WebAssembly modules, its licences) into one folder. Run with cmake -P and:
#   PAGE  the page's source folder   PACKAGE  the unpacked Ruffle package   OUT  the folder to fill
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/ruffle")
file(GLOB page_files "${PAGE}/*.html" "${PAGE}/*.js" "${PAGE}/*.css")
file(COPY ${page_files} DESTINATION "${OUT}")
file(GLOB ruffle_files "${PACKAGE}/ruffle.js" "${PACKAGE}/core.ruffle.*.js" "${PACKAGE}/*.wasm"
     "${PACKAGE}/LICENSE_*")
file(COPY ${ruffle_files} DESTINATION "${OUT}/ruffle")
