# Compiler warnings for the project's own code, as an interface target every target links.
# ORVEN_WERROR turns them into errors; it is on by default in CI (CI=true in the environment).
if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
  set(_orven_werror_default ON)
else()
  set(_orven_werror_default OFF)
endif()
option(ORVEN_WERROR "Treat compiler warnings as errors" ${_orven_werror_default})

if(ORVEN_SANITIZE)
  set(_orven_sanitized ON)
else()
  set(_orven_sanitized OFF)
endif()

add_library(orven_warnings INTERFACE)
target_compile_options(orven_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough
  $<$<BOOL:${ORVEN_WERROR}>:-Werror>
  # GCC 12 reports std::string concatenation inlined at -O3 as overlapping memcpy (a known false
  # positive); it stays a warning so an optimised build is not refused for library code.
  $<$<AND:$<BOOL:${ORVEN_WERROR}>,$<CXX_COMPILER_ID:GNU>>:-Wno-error=restrict>
  # The sanitizers' instrumentation blinds GCC's flow analysis: at -O1 it calls members that are
  # always set (std::function inside <regex>, an optional's fields) "maybe uninitialized". The
  # ordinary builds keep that warning an error; the sanitizer builds report it and go on.
  $<$<AND:$<BOOL:${ORVEN_WERROR}>,$<CXX_COMPILER_ID:GNU>,$<BOOL:${_orven_sanitized}>>:-Wno-error=maybe-uninitialized>)
