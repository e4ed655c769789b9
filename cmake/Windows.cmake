# Windows: built with mingw-w64 (cmake/toolchain-mingw-w64.cmake), for Windows 7 and later.
#
# The programs link everything statically and need only Windows' own DLLs. The window's
# resources (icon, version, manifest) are compiled with windres.
enable_language(RC)
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# nlohmann/json is headers only: the build machine's (nlohmann-json3-dev) serve the cross-build.
# They are copied into the build tree so the cross compiler sees them without the rest of
# /usr/include.
find_path(ORVEN_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ORVEN_NLOHMANN_INCLUDE)
  message(FATAL_ERROR "nlohmann/json not found (scripts/install-win-deps.sh installs nlohmann-json3-dev)")
endif()
file(COPY ${ORVEN_NLOHMANN_INCLUDE}/nlohmann DESTINATION ${PROJECT_BINARY_DIR}/nlohmann/include)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/nlohmann/include
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/nlohmann/include)

# What `cmake --build <build> --target windows-packages` makes (cmake/WindowsPackage.cmake).
set(ORVEN_WINDOWS_INSTALLER ${PROJECT_BINARY_DIR}/packages/orven-dmx-config-${PROJECT_VERSION}-setup-x64.exe)
set(ORVEN_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/packages/orven-dmx-config-${PROJECT_VERSION}-windows-x64.zip)
