# Windows: built with mingw-w64 (cmake/toolchain-mingw-w64.cmake), for Windows 7 and later.
#
# The programs link everything statically and need only Windows' own DLLs. The window's
# resources (icon, version, manifest) are compiled with windres.
enable_language(RC)
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# What `cmake --build <build> --target windows-packages` makes (cmake/WindowsPackage.cmake).
set(ORVEN_WINDOWS_INSTALLER ${PROJECT_BINARY_DIR}/packages/orven-dmx-config-${PROJECT_VERSION}-setup-x64.exe)
set(ORVEN_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/packages/orven-dmx-config-${PROJECT_VERSION}-windows-x64.zip)
