# The benchmark exports through the command line's own export, made with the tests' builder.
target_sources(bench_export PRIVATE ${CMAKE_SOURCE_DIR}/cli/MovieExport.cpp ${CMAKE_SOURCE_DIR}/cli/EditTextFields.cpp ${CMAKE_SOURCE_DIR}/cli/ListJson.cpp ${CMAKE_SOURCE_DIR}/cli/FontJson.cpp ${CMAKE_SOURCE_DIR}/cli/StaticTextJson.cpp
  ${CMAKE_SOURCE_DIR}/cli/MovieLoading.cpp ${CMAKE_SOURCE_DIR}/cli/PoFile.cpp ${CMAKE_SOURCE_DIR}/cli/FileHash.cpp)
target_include_directories(bench_export PRIVATE ${GETTEXTPO_INCLUDE_DIR})
target_link_libraries(bench_export PRIVATE quorvant_testsupport nlohmann_json::nlohmann_json ${GETTEXTPO_LIBRARY} PkgConfig::NETTLE)
