# Cross-builds for 64-bit Windows with Debian's mingw-w64 (posix threads model: std::thread,
# std::mutex and std::condition_variable need it) and runs the built programs under wine.
#
# Usage:
#   prefix=$(scripts/build-win-deps.sh)
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
#         -DORVEN_WIN_DEPS_PREFIX="$prefix"
#   ctest --test-dir build-win        # runs every test through wine
# ORVEN_WIN_DEPS_PREFIX may also come from the environment. Programs are linked statically
# (libgcc, libstdc++, winpthread, zlib, libpng, wxWidgets), so they need only Windows' own DLLs.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVEN_WIN_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVEN_WIN_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVEN_WIN_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVEN_WIN_TRIPLET}-windres)

if(NOT ORVEN_WIN_DEPS_PREFIX AND DEFINED ENV{ORVEN_WIN_DEPS_PREFIX})
  set(ORVEN_WIN_DEPS_PREFIX "$ENV{ORVEN_WIN_DEPS_PREFIX}")
endif()
# try_compile projects read this file again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVEN_WIN_DEPS_PREFIX)

# Libraries, headers and packages only from the cross prefix and mingw's own folder; programs
# (wx-config, pkg-config, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVEN_WIN_TRIPLET})
if(ORVEN_WIN_DEPS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${ORVEN_WIN_DEPS_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${ORVEN_WIN_DEPS_PREFIX}")
  # FindwxWidgets asks wx-config; never the build machine's own (GTK) one.
  if(EXISTS "${ORVEN_WIN_DEPS_PREFIX}/bin/wx-config")
    set(wxWidgets_CONFIG_EXECUTABLE "${ORVEN_WIN_DEPS_PREFIX}/bin/wx-config"
        CACHE FILEPATH "wx-config of the cross-built wxWidgets")
  endif()
  set(ENV{PKG_CONFIG_LIBDIR}
      "${ORVEN_WIN_DEPS_PREFIX}/lib/pkgconfig:/usr/${ORVEN_WIN_TRIPLET}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${ORVEN_WIN_TRIPLET}/lib/pkgconfig")
endif()
set(PKG_CONFIG_EXECUTABLE ${ORVEN_WIN_TRIPLET}-pkg-config CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static: libgcc, libstdc++ and winpthread inside the program, and for every -lfoo the static
# libfoo.a rather than the DLL import library beside it (mingw's zlib ships both).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# ctest, gtest_discover_tests and add_custom_command run the built programs through wine.
# The Debian wrapper picks wine64 when there is no 32-bit wine.
find_program(ORVEN_WINE wine)
if(ORVEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ORVEN_WINE}")
endif()
# List the tests of a GoogleTest program when ctest runs, not right after linking it: the build
# then needs no wine, and the listing runs in the wine prefix and server set up for the tests
# (scripts/wine-env.sh) instead of creating ~/.wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
