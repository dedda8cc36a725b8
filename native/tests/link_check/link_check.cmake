# Part modules reach the system only through the interfaces of platform/:
# neither their archives nor their unit-test executables may refer to a
# Linux backend or to a system library behind one. The commands and the
# spine (tolvek_app) are held to the same rule; the composition root lives
# in the executable.
set(tolvek_platform_free
  injector native_audio system_audio speechmike hub_auth secret_store all_desktops plugins deep_text
  commands app)
set(archives)
set(executables)
foreach(module IN LISTS tolvek_platform_free)
  if(TARGET tolvek_${module})
    list(APPEND archives $<TARGET_FILE:tolvek_${module}>)
  endif()
  if(TARGET ${module}_tests)
    list(APPEND executables $<TARGET_FILE:${module}_tests>)
  endif()
endforeach()
if(TARGET speechmike_dispatch_tests)
  list(APPEND executables $<TARGET_FILE:speechmike_dispatch_tests>)
endif()
set(check ${CMAKE_CURRENT_LIST_DIR}/check_no_linux_backend.sh)
set(tools ${CMAKE_NM} ${CMAKE_READELF} $<TARGET_FILE:tolvek_platform_linux>)

add_test(NAME PartModulesReferNoLinuxBackend
  COMMAND ${check} ${tools} --archives ${archives} --executables ${executables})

# The check itself: it finds an archive that calls a backend factory and
# Xlib, and an executable linked with the backends.
add_library(tolvek_link_check_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/reaches_backends.cpp)
target_link_libraries(tolvek_link_check_fixture PRIVATE tolvek_platform)
add_test(NAME LinkCheckFindsAnArchiveThatReachesABackend
  COMMAND ${check} ${tools} --archives $<TARGET_FILE:tolvek_link_check_fixture>)
set_tests_properties(LinkCheckFindsAnArchiveThatReachesABackend PROPERTIES
  PASS_REGULAR_EXPRESSION "libtolvek_link_check_fixture\\.a: XOpenDisplay, tolvek::platform::make_posix_files\\(\\)")
add_test(NAME LinkCheckFindsAnExecutableLinkedWithTheBackends
  COMMAND ${check} ${tools} --executables $<TARGET_FILE:tolvek_restart_probe>)
set_tests_properties(LinkCheckFindsAnExecutableLinkedWithTheBackends PROPERTIES
  PASS_REGULAR_EXPRESSION "tolvek_restart_probe: [^\n]*libgio-2\\.0")

# Each module includes only the layers the table of docs/architecture.md
# gives it; the check itself finds an include that reaches up.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(include_check ${CMAKE_CURRENT_LIST_DIR}/check_includes.py)
set(architecture ${CMAKE_SOURCE_DIR}/../docs/architecture.md)
add_test(NAME ModulesIncludeOnlyTheLayersTheyMayUse
  COMMAND ${Python3_EXECUTABLE} ${include_check} ${architecture} ${CMAKE_SOURCE_DIR}/src)
add_test(NAME IncludeCheckFindsAModuleThatReachesUp
  COMMAND ${Python3_EXECUTABLE} ${include_check} ${architecture} ${CMAKE_CURRENT_LIST_DIR}/include_fixture)
set_tests_properties(IncludeCheckFindsAModuleThatReachesUp PROPERTIES
  PASS_REGULAR_EXPRESSION "injector/reaches_up\\.cpp: includes plugins/store\\.h, which injector/ may not use")
add_test(NAME IncludeCheckRefusesATableWhereALayerUsesOneAboveIt
  COMMAND ${Python3_EXECUTABLE} ${include_check} ${CMAKE_CURRENT_LIST_DIR}/layers_using_each_other.md
          ${CMAKE_CURRENT_LIST_DIR}/include_fixture)
set_tests_properties(IncludeCheckRefusesATableWhereALayerUsesOneAboveIt PROPERTIES
  PASS_REGULAR_EXPRESSION "injector/ may use commands/, which is not a layer below it in the table")
