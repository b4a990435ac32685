# The QR tests read every symbol back with a real decoder: ZXing-cpp (Debian libzxing-dev).
if(TARGET test_qr)
  find_package(ZXing REQUIRED)
  target_link_libraries(test_qr PRIVATE ZXing::ZXing)
  target_compile_definitions(test_qr PRIVATE ZX_USE_UTF8)
endif()
