# The benchmark exports through the command line's own export and converts through its
# picture conversion, with movies made by the tests' builder.
target_sources(bench_decode_bounds PRIVATE ${CMAKE_SOURCE_DIR}/cli/MovieExport.cpp ${CMAKE_SOURCE_DIR}/cli/EditTextFields.cpp ${CMAKE_SOURCE_DIR}/cli/ListJson.cpp ${CMAKE_SOURCE_DIR}/cli/FontJson.cpp ${CMAKE_SOURCE_DIR}/cli/StaticTextJson.cpp
  ${CMAKE_SOURCE_DIR}/cli/MovieLoading.cpp ${CMAKE_SOURCE_DIR}/cli/PoFile.cpp ${CMAKE_SOURCE_DIR}/cli/FileHash.cpp)
target_include_directories(bench_decode_bounds PRIVATE ${GETTEXTPO_INCLUDE_DIR})
target_link_libraries(bench_decode_bounds PRIVATE quorvant_conversion quorvant_testsupport nlohmann_json::nlohmann_json
  ${GETTEXTPO_LIBRARY} PkgConfig::NETTLE JPEG::JPEG)
