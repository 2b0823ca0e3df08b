# The extension's ids as the browsers know them, read from its manifest: Firefox's is
# browser_specific_settings.gecko.id; Chromium's follows from the public key in "key" (the first 32 hex digits
# of the SHA-256 of the key's DER bytes, each written as a letter a-p). Sets KAVO_GECKO_ID and KAVO_CHROMIUM_ID.
set(_kavo_manifest ${CMAKE_SOURCE_DIR}/SafariExtension/webextension/manifest.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kavo_manifest})
file(READ ${_kavo_manifest} _kavo_manifest_text)
string(JSON KAVO_GECKO_ID GET "${_kavo_manifest_text}" browser_specific_settings gecko id)
string(JSON _kavo_key GET "${_kavo_manifest_text}" key)
file(WRITE ${CMAKE_BINARY_DIR}/webextension-key.b64 "${_kavo_key}")
execute_process(COMMAND base64 -d ${CMAKE_BINARY_DIR}/webextension-key.b64
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/webextension-key.der RESULT_VARIABLE _kavo_failed)
if(_kavo_failed)
  message(FATAL_ERROR "the extension's key in ${_kavo_manifest} is not base64")
endif()
file(SHA256 ${CMAKE_BINARY_DIR}/webextension-key.der _kavo_hash)
set(KAVO_CHROMIUM_ID "")
foreach(_kavo_at RANGE 31)
  string(SUBSTRING "${_kavo_hash}" ${_kavo_at} 1 _kavo_digit)
  string(FIND "0123456789abcdef" "${_kavo_digit}" _kavo_value)
  string(SUBSTRING "abcdefghijklmnop" ${_kavo_value} 1 _kavo_letter)
  string(APPEND KAVO_CHROMIUM_ID "${_kavo_letter}")
endforeach()
