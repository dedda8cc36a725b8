# The updater's build settings: the rules they must follow, and the source
# that carries them into the executable (updater_settings.cpp.in).

# The addresses a build accepts: HTTPS, or plain HTTP to this computer only,
# the rule the updater applies at run time (a test build reads the local
# backend's feed); either way the feed's file, latest.json.
function(tolvek_updater_endpoint_allowed endpoint out)
  set(https "^https://[^/?#]+(/[^?#]*)?/latest\\.json$")
  set(loopback "^http://(localhost|127\\.0\\.0\\.1|\\[::1\\])(:[0-9]+)?(/[^?#]*)?/latest\\.json$")
  if(endpoint MATCHES "${https}" OR endpoint MATCHES "${loopback}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(tolvek_check_updater_settings endpoint pubkey)
  tolvek_updater_endpoint_allowed("${endpoint}" allowed)
  if(NOT allowed)
    message(FATAL_ERROR "the updater address must be an HTTPS address ending in /latest.json (plain HTTP only to localhost, 127.0.0.1 or [::1]), got \"${endpoint}\"")
  endif()
  if(NOT pubkey STREQUAL "")
    string(LENGTH "${pubkey}" pubkey_length)
    if(NOT pubkey_length EQUAL 152 OR NOT pubkey MATCHES "^[A-Za-z0-9+/]+=?=?$")
      message(FATAL_ERROR "the updater key must be the 152 base64 characters of the minisign public-key file (got ${pubkey_length} characters)")
    endif()
  endif()
endfunction()

# Writes <out>, the settings' source, after checking them.
function(tolvek_write_updater_settings out endpoint pubkey)
  tolvek_check_updater_settings("${endpoint}" "${pubkey}")
  set(TOLVEK_UPDATER_ENDPOINT "${endpoint}")
  set(TOLVEK_UPDATER_PUBKEY "${pubkey}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/updater_settings.cpp.in ${out} @ONLY)
endfunction()
