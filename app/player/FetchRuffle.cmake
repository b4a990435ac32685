# Fetches the pinned Ruffle package from the npm registry with npm itself, checks the
# tarball against the pinned SHA-512 and unpacks it. Run with cmake -P and:
#   VERSION  the exact package version        SHA512   hex digest of its tarball
#   DEST     folder to unpack into (DEST/package/...)
#   TARBALL  optional: a local copy of the tarball to use instead of fetching
# Writes DEST/unpacked.stamp last: the unpacked files keep the tarball's time stamps.
cmake_minimum_required(VERSION 3.25)

set(name "@ruffle-rs/ruffle")
file(MAKE_DIRECTORY "${DEST}/download")
set(tgz "${DEST}/download/ruffle-rs-ruffle-${VERSION}.tgz")

if(TARBALL)
  file(COPY_FILE "${TARBALL}" "${tgz}")
elseif(NOT EXISTS "${tgz}")
  find_program(NPM npm)
  if(NOT NPM)
    message(FATAL_ERROR "npm is needed to fetch ${name}@${VERSION} (Debian package npm), "
                        "or pass -DQUORVANT_RUFFLE_TARBALL=<path of the package tarball>")
  endif()
  execute_process(
    COMMAND "${NPM}" pack "${name}@${VERSION}" --pack-destination "${DEST}/download" --silent
    WORKING_DIRECTORY "${DEST}/download"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${tgz}")
    message(FATAL_ERROR "npm pack ${name}@${VERSION} failed (${rc})")
  endif()
endif()

file(SHA512 "${tgz}" actual)
if(NOT actual STREQUAL SHA512)
  file(REMOVE "${tgz}")
  message(FATAL_ERROR "${name}@${VERSION}: the tarball's SHA-512 is ${actual}, expected ${SHA512}")
endif()

file(REMOVE "${DEST}/unpacked.stamp")
file(REMOVE_RECURSE "${DEST}/package")
file(ARCHIVE_EXTRACT INPUT "${tgz}" DESTINATION "${DEST}")
if(NOT EXISTS "${DEST}/package/ruffle.js")
  message(FATAL_ERROR "${name}@${VERSION}: ruffle.js is missing from the package")
endif()
file(TOUCH "${DEST}/unpacked.stamp")
