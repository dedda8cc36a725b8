# Runs the asset tool on a folder that does not exist: it must fail and say
# what to do.
execute_process(
  COMMAND ${TOOL} assets --dist ${WORK}/no-such-dist --cpp ${WORK}/unused.cpp --blob ${WORK}/unused.bin
  RESULT_VARIABLE status
  ERROR_VARIABLE message)
if(status EQUAL 0)
  message(FATAL_ERROR "the tool succeeded without a web folder")
endif()
if(NOT message MATCHES "web/dist is missing: run make web first")
  message(FATAL_ERROR "unexpected message: ${message}")
endif()
if(EXISTS ${WORK}/unused.cpp OR EXISTS ${WORK}/unused.bin)
  message(FATAL_ERROR "the tool left output behind")
endif()
