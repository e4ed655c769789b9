# Sanitizer builds, as an interface target every layer links (and so every program, test and
# benchmark built on them):
#   -DORVEN_SANITIZE=address,undefined   AddressSanitizer (with LeakSanitizer) and UBSan
#   -DORVEN_SANITIZE=thread              ThreadSanitizer
set(ORVEN_SANITIZE "" CACHE STRING
    "Sanitizers to build with: empty, \"address,undefined\" (or a part of it) or \"thread\"")
set_property(CACHE ORVEN_SANITIZE PROPERTY STRINGS "" "address,undefined" "address" "undefined" "thread")

add_library(orven_sanitizers INTERFACE)

if(ORVEN_SANITIZE)
  string(REPLACE "," ";" _orven_sanitizers "${ORVEN_SANITIZE}")
  foreach(_s IN LISTS _orven_sanitizers)
    if(NOT _s MATCHES "^(address|undefined|thread)$")
      message(FATAL_ERROR "ORVEN_SANITIZE: unknown sanitizer \"${_s}\" (address, undefined or thread)")
    endif()
  endforeach()
  if("thread" IN_LIST _orven_sanitizers AND "address" IN_LIST _orven_sanitizers)
    message(FATAL_ERROR "ORVEN_SANITIZE: thread and address cannot be combined")
  endif()

  set(_orven_san_flags -fsanitize=${ORVEN_SANITIZE} -fno-omit-frame-pointer)
  if("undefined" IN_LIST _orven_sanitizers)
    # Undefined behaviour ends the process, so a test that hits it fails.
    list(APPEND _orven_san_flags -fno-sanitize-recover=all)
  endif()
  target_compile_options(orven_sanitizers INTERFACE ${_orven_san_flags})
  target_link_options(orven_sanitizers INTERFACE ${_orven_san_flags})
  message(STATUS "Sanitizers: ${ORVEN_SANITIZE}")
endif()
