# Sanitizer builds for every target of the project:
#   -DORVEN_SANITIZE=address,undefined   AddressSanitizer (with LeakSanitizer) and UBSan
#   -DORVEN_SANITIZE=thread              ThreadSanitizer
# Included before any target is created, so the directory-wide options reach all of them
# (libraries, programs, tests, benchmarks).
set(ORVEN_SANITIZE "" CACHE STRING
    "Sanitizers to build with: empty, \"address,undefined\" (or a part of it) or \"thread\"")
set_property(CACHE ORVEN_SANITIZE PROPERTY STRINGS "" "address,undefined" "address" "undefined" "thread")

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
  add_compile_options(${_orven_san_flags})
  add_link_options(${_orven_san_flags})
  message(STATUS "Sanitizers: ${ORVEN_SANITIZE}")
endif()
