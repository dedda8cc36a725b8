# The protocol's constants come from libatspi's headers; the calls go over
# GIO's D-Bus (see the source for why not through libatspi itself).
pkg_check_modules(TOLVEK_ATSPI_HEADERS REQUIRED atspi-2)
pkg_check_modules(TOLVEK_ATSPI REQUIRED IMPORTED_TARGET gio-2.0 x11 xres)
target_include_directories(tolvek_platform_linux PRIVATE ${TOLVEK_ATSPI_HEADERS_INCLUDE_DIRS})
target_link_libraries(tolvek_platform_linux PUBLIC PkgConfig::TOLVEK_ATSPI)
