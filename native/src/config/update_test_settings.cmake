# cmake -P: the updater settings of the test copy of the executable, made at
# build time. A fresh minisign key pair in DIR (the suites sign their update
# files with DIR/update-test.key; it never leaves the build folder) and the
# feed ENDPOINT, written to DIR/updater_settings.cpp.
include(${CMAKE_CURRENT_LIST_DIR}/updater_settings.cmake)

find_program(minisign minisign)
if(NOT minisign)
  message(FATAL_ERROR "minisign is not installed (scripts/install-deps installs it): the test copy of the executable needs a test update key")
endif()
file(MAKE_DIRECTORY ${DIR})
file(REMOVE ${DIR}/update-test.key ${DIR}/update-test.pub)
execute_process(
  COMMAND ${minisign} -G -W -p ${DIR}/update-test.pub -s ${DIR}/update-test.key
  INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE problem RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "minisign could not make the test update key: ${problem}")
endif()
# The setting is the public-key file itself, in base64.
execute_process(COMMAND base64 -w0 ${DIR}/update-test.pub OUTPUT_VARIABLE pubkey RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "base64 could not read ${DIR}/update-test.pub")
endif()
tolvek_write_updater_settings(${DIR}/updater_settings.cpp "${ENDPOINT}" "${pubkey}")
