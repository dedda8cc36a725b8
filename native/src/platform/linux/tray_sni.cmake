pkg_check_modules(TOLVEK_TRAY REQUIRED IMPORTED_TARGET gio-2.0 dbusmenu-glib-0.4)
target_link_libraries(tolvek_platform_linux PUBLIC PkgConfig::TOLVEK_TRAY)
