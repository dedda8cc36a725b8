# The updater addresses a build accepts (cmake -P, RULES=the rules' file).
include(${RULES})

set(accepted
  "https://releases.velkaro.fr/tolvek/latest.json"
  "https://releases.velkaro.fr/latest.json"
  "http://localhost:8787/latest.json"
  "http://127.0.0.1:8787/latest.json"
  "http://127.0.0.1/feeds/latest.json"
  "http://[::1]:8787/latest.json")
set(refused
  "http://releases.velkaro.fr/tolvek/latest.json"
  "http://10.0.0.1/latest.json"
  "http://localhost.evil.test/latest.json"
  "http://localhost@evil.test/latest.json"
  "http://127.0.0.1.evil.test/latest.json"
  "http://[::2]/latest.json"
  "http://localhost:8787/feed.json"
  "http://localhost:8787/latest.json?x=1"
  "ftp://localhost/latest.json"
  "localhost/latest.json")

set(wrong)
foreach(endpoint IN LISTS accepted)
  tolvek_updater_endpoint_allowed("${endpoint}" allowed)
  if(NOT allowed)
    list(APPEND wrong "refused ${endpoint}")
  endif()
endforeach()
foreach(endpoint IN LISTS refused)
  tolvek_updater_endpoint_allowed("${endpoint}" allowed)
  if(allowed)
    list(APPEND wrong "accepted ${endpoint}")
  endif()
endforeach()
if(wrong)
  list(JOIN wrong "\n  " lines)
  message(FATAL_ERROR "wrong answers:\n  ${lines}")
endif()
