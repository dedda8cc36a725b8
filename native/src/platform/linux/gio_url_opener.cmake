pkg_check_modules(TOLVEK_GIO_OPENER REQUIRED IMPORTED_TARGET gio-2.0)
target_link_libraries(tolvek_platform PUBLIC PkgConfig::TOLVEK_GIO_OPENER)
