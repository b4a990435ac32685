# The editor window's tests: headless, on Qt's offscreen platform.
if(TARGET quorvant_app)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  # The QR command's picture is read back by a real decoder (Debian libzxing-dev). Found by
  # library and header, since the QR tests' fragment imports the package's targets itself.
  find_library(QUORVANT_ZXING_LIBRARY NAMES ZXing REQUIRED)
  find_path(QUORVANT_ZXING_INCLUDE ZXing/ReadBarcode.h REQUIRED)
  set(app_test_sources
    ${CMAKE_CURRENT_LIST_DIR}/AppTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommandsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LeaveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PaintedControlsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PreviewTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QrCommandTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QtMessagesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReplacementTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SelectionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowTest.cpp)
  add_executable(test_app ${app_test_sources} ${CMAKE_CURRENT_LIST_DIR}/../support/AppTestSupport.cpp)
  target_link_libraries(test_app PRIVATE quorvant_app quorvant_testsupport Qt6::Test ${QUORVANT_ZXING_LIBRARY}
                        GTest::gtest GTest::gmock)
  target_include_directories(test_app PRIVATE ${QUORVANT_ZXING_INCLUDE})
  set_target_properties(test_app PROPERTIES AUTOMOC ON)
  target_compile_definitions(test_app PRIVATE
    QUORVANT_CORPUS_DIR="${QUORVANT_CORPUS_DIR}"
    QUORVANT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUORVANT_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QUORVANT_PROJECT_VERSION="${PROJECT_VERSION}")
  gtest_discover_tests(test_app DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
