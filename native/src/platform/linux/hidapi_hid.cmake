# HID devices through the hidraw backend of the HID library.
pkg_check_modules(TOLVEK_HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
target_link_libraries(tolvek_platform_linux PUBLIC PkgConfig::TOLVEK_HIDAPI)
