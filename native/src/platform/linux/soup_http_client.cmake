pkg_check_modules(TOLVEK_SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
target_link_libraries(tolvek_platform_linux PUBLIC PkgConfig::TOLVEK_SOUP)
