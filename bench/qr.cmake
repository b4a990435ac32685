# The peer of the QR benchmark: libqrencode (Debian libqrencode-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(bench_${name} PRIVATE PkgConfig::QRENCODE)
