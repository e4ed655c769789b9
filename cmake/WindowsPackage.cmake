# The Windows folder, installer and zip.
#
#   cmake --install <build> --prefix <dir> [--strip]
#     <dir>/orven-dmx-config.exe, <dir>/orven-dmx.exe
#     <dir>/res/*.png, <dir>/res/icons/<N>x<N>/orven-dmx-config.png   the window's pictures, beside it
#     <dir>/help/orven-dmx-config.html                                  the manual it opens offline
#     <dir>/locale/<lang>/LC_MESSAGES/orven-dmx-config.mo, wxstd-3.2.mo   its catalogs (Translations.cmake)
#
#   cmake --build <build> --target windows-packages
#     <build>/packages/orven-dmx-config-<version>-setup-x64.exe   the installer (NSIS)
#     <build>/packages/orven-dmx-config-<version>-windows-x64.zip the folder above, zipped
#   (the programs stripped of their debugging information)
if(TARGET orven-dmx)
  install(TARGETS orven-dmx RUNTIME DESTINATION .)
endif()
if(ORVEN_BUILD_GUI)
  install(TARGETS orven-dmx-config RUNTIME DESTINATION .)
  install(FILES
            ${PROJECT_SOURCE_DIR}/res/logo_sm.png
            ${PROJECT_SOURCE_DIR}/res/gradient_w.png
            ${PROJECT_SOURCE_DIR}/res/gradient_tw.png
            ${PROJECT_SOURCE_DIR}/res/icon.png
          DESTINATION res)
  foreach(_size 16x16 24x24 32x32 48x48 64x64)
    install(FILES ${PROJECT_SOURCE_DIR}/res/icons/${_size}/orven-dmx-config.png DESTINATION res/icons/${_size})
  endforeach()
  # The manual the window opens when the online help cannot be reached.
  if(ORVEN_HELP_HTML)
    install(FILES ${ORVEN_HELP_HTML} DESTINATION help)
  endif()

  set(_orven_help_target)
  if(ORVEN_HELP_HTML)
    set(_orven_help_target orven_help_html)
  endif()
  find_program(ORVEN_MAKENSIS makensis)
  set(_orven_packages ${PROJECT_BINARY_DIR}/packages)
  set(_orven_stage ${_orven_packages}/stage)
  set(_orven_folder orven-dmx-config-${PROJECT_VERSION}-windows-x64)
  if(ORVEN_MAKENSIS)
    add_custom_target(windows-packages
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${_orven_stage}
      COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${_orven_stage}/${_orven_folder} --strip
      COMMAND ${ORVEN_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${_orven_stage}/${_orven_folder}
              -DICON=${PROJECT_BINARY_DIR}/src/gui/orven-dmx-config.ico -DOUTFILE=${ORVEN_WINDOWS_INSTALLER}
              ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi
      COMMAND ${CMAKE_COMMAND} -E rm -f ${ORVEN_WINDOWS_ZIP}
      COMMAND ${CMAKE_COMMAND} -E chdir ${_orven_stage}
              ${CMAKE_COMMAND} -E tar cf ${ORVEN_WINDOWS_ZIP} --format=zip ${_orven_folder}
      DEPENDS orven-dmx orven-dmx-config ${_orven_help_target}
      COMMENT "Making the Windows installer and zip in ${_orven_packages}"
      VERBATIM)
  else()
    message(STATUS "makensis not found: no windows-packages target (scripts/install-win-deps.sh installs it)")
  endif()
endif()
