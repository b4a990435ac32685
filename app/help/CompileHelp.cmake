# Compiles the help pages into a Compiled HTML Help file with chmcmd. The project and its
# table of contents are written in UTF-8 and handed to chmcmd in the Japanese code page of
# the file's language (0x411); the pages themselves stay UTF-8 and say so. Run with cmake -P:
#   SOURCE  the help folder   WORK  a scratch folder   OUT  the .chm to write
#   CHMCMD  chmcmd            ICONV iconv
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(COPY "${SOURCE}/" DESTINATION "${WORK}")
file(GLOB projects "${WORK}/*.hhp" "${WORK}/*.hhc" "${WORK}/*.hhk")
foreach(f ${projects})
  execute_process(COMMAND "${ICONV}" -f UTF-8 -t CP932 "${f}" OUTPUT_FILE "${f}.cp932" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "iconv could not convert ${f} to CP932")
  endif()
  file(RENAME "${f}.cp932" "${f}")
endforeach()

execute_process(COMMAND "${CHMCMD}" --verbosity 0 quorvant.hhp WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc
                OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0 OR NOT EXISTS "${WORK}/Quorvant.chm")
  message(FATAL_ERROR "chmcmd failed (${rc}):\n${log}")
endif()
file(COPY_FILE "${WORK}/Quorvant.chm" "${OUT}")
