# Installation in the usual layout and the Debian package.
#
#   cmake --install <build> --prefix <dir>
#     <dir>/bin/orven-dmx, <dir>/bin/orven-dmx-config
#     <dir>/share/orven-dmx-config/res/*.png          the window's pictures (found from bin/../share)
#     <dir>/share/orven-dmx-config/help/orven-dmx-config.html   the manual the window opens offline
#     <dir>/share/icons/hicolor/<N>x<N>/apps/orven-dmx-config.png
#     <dir>/share/applications/com.orven.DmxConfigTool.desktop
#     <dir>/share/metainfo/com.orven.DmxConfigTool.metainfo.xml
#     <dir>/share/man/man1/orven-dmx.1.gz, orven-dmx-config.1.gz   (built with scdoc)
#     <dir>/share/locale/<lang>/LC_MESSAGES/orven-dmx-config.mo     the window's catalogs (cmake/Translations.cmake)
#     <dir>/share/bash-completion/completions/orven-dmx
#     <dir>/share/zsh/vendor-completions/_orven-dmx        (prefix /usr: Debian's zsh looks there)
#     <dir>/share/zsh/site-functions/_orven-dmx            (any other prefix)
#     <dir>/share/fish/vendor_completions.d/orven-dmx.fish
#     the udev rule 70-orven-config-cable.rules, where udev reads it:
#       prefix /usr        -> /usr/lib/udev/rules.d
#       prefix /usr/local  -> /etc/udev/rules.d   (udev never reads /usr/local)
#       any other prefix   -> <dir>/lib/udev/rules.d, with a note to copy it to /etc/udev/rules.d
#     (ORVEN_UDEV_RULES_DESTINATION overrides the choice.)
#
#   cpack -G DEB   (run in the build directory) builds orven-dmx-config_<version>_<arch>.deb
#   with everything under /usr; its postinst and postrm make udev reload its rules.
include(GNUInstallDirs)

unset(ORVEN_UDEV_RULES_DIR CACHE)  # its earlier form, fixed at configure time
set(ORVEN_UDEV_RULES_DESTINATION "" CACHE STRING
    "Where the Config Cable's udev rule is installed (relative to the prefix, or absolute); empty: chosen from the prefix at install time")
set(ORVEN_SCREENSHOT_URL "${ORVEN_WEBSITE}/ct/dmx/screenshot.png" CACHE STRING
    "Where docs/screenshot.png is published, for the software centre (AppStream metainfo)")

install(TARGETS orven-dmx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# ---- The udev rule (used by both programs) -----------------------------------------------------

if(ORVEN_UDEV_RULES_DESTINATION)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/70-orven-config-cable.rules DESTINATION ${ORVEN_UDEV_RULES_DESTINATION})
else()
  # Decided at install time, as `cmake --install --prefix` and CPack choose the prefix then.
  install(CODE "set(_orven_rule \"${PROJECT_SOURCE_DIR}/packaging/70-orven-config-cable.rules\")")
  install(CODE [[
    string(REGEX REPLACE "/+$" "" _orven_prefix "${CMAKE_INSTALL_PREFIX}")
    if(_orven_prefix STREQUAL "/usr")
      set(_orven_rules_dir "/usr/lib/udev/rules.d")
    elseif(_orven_prefix STREQUAL "/usr/local")
      set(_orven_rules_dir "/etc/udev/rules.d")
    else()
      set(_orven_rules_dir "${_orven_prefix}/lib/udev/rules.d")
      message(STATUS "Note: udev does not read ${_orven_rules_dir}; for the Config Cable's permissions copy "
                     "70-orven-config-cable.rules to /etc/udev/rules.d and run: udevadm control --reload-rules")
    endif()
    file(INSTALL DESTINATION "${_orven_rules_dir}" TYPE FILE FILES "${_orven_rule}")
  ]])
endif()

# ---- Shell completion --------------------------------------------------------------------------

install(FILES ${PROJECT_SOURCE_DIR}/packaging/completions/orven-dmx.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orven-dmx)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completions/orven-dmx.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# Debian's zsh reads /usr/share/zsh/vendor-completions (not site-functions) for packaged
# completions, and /usr/local/share/zsh/site-functions for local ones.
install(CODE "set(_orven_zsh_completion \"${PROJECT_SOURCE_DIR}/packaging/completions/_orven-dmx\")
              set(_orven_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  string(REGEX REPLACE "/+$" "" _orven_prefix "${CMAKE_INSTALL_PREFIX}")
  if(_orven_prefix STREQUAL "/usr")
    set(_orven_zsh_dir "${_orven_prefix}/${_orven_datadir}/zsh/vendor-completions")
  else()
    set(_orven_zsh_dir "${_orven_prefix}/${_orven_datadir}/zsh/site-functions")
  endif()
  file(INSTALL DESTINATION "${_orven_zsh_dir}" TYPE FILE FILES "${_orven_zsh_completion}")
]])

# ---- Manual pages (scdoc sources in docs/man) --------------------------------------------------

find_program(ORVEN_SCDOC scdoc)
find_program(ORVEN_GZIP gzip)
set(_orven_manuals orven-dmx)
if(ORVEN_BUILD_GUI)
  list(APPEND _orven_manuals orven-dmx-config)
endif()
if(ORVEN_SCDOC AND ORVEN_GZIP)
  set(_orven_manual_files)
  foreach(_page IN LISTS _orven_manuals)
    set(_source ${PROJECT_SOURCE_DIR}/docs/man/${_page}.1.scd)
    set(_roff ${PROJECT_BINARY_DIR}/man/${_page}.1)
    add_custom_command(
      OUTPUT ${_roff} ${_roff}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "\"$1\" < \"$2\" > \"$3\" && \"$4\" -9nc \"$3\" > \"$3.gz\"" sh
              ${ORVEN_SCDOC} ${_source} ${_roff} ${ORVEN_GZIP}
      DEPENDS ${_source}
      COMMENT "Manual page ${_page}(1)"
      VERBATIM)
    list(APPEND _orven_manual_files ${_roff}.gz)
  endforeach()
  add_custom_target(orven_manuals ALL DEPENDS ${_orven_manual_files})
  install(FILES ${_orven_manual_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "scdoc or gzip not found: the manual pages are not built (scripts/install-deps.sh installs them)")
endif()

# ---- The window and its desktop integration ----------------------------------------------------

if(ORVEN_BUILD_GUI)
  install(TARGETS orven-dmx-config RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The four pictures the window loads (res/<name>.png relative to the program's data folder),
  # and the small sizes of its window icon (res/icons/<N>x<N>/, as WINDOW_ICONS names them).
  install(FILES
            ${PROJECT_SOURCE_DIR}/res/logo_sm.png
            ${PROJECT_SOURCE_DIR}/res/gradient_w.png
            ${PROJECT_SOURCE_DIR}/res/gradient_tw.png
            ${PROJECT_SOURCE_DIR}/res/icon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/orven-dmx-config/res)
  foreach(_size 16x16 24x24 32x32 48x48 64x64)
    install(FILES ${PROJECT_SOURCE_DIR}/res/icons/${_size}/orven-dmx-config.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/orven-dmx-config/res/icons/${_size})
  endforeach()
  # The manual the window opens without a network (beside its pictures, not under share/doc,
  # which minimal installations leave out).
  if(ORVEN_HELP_HTML)
    install(FILES ${ORVEN_HELP_HTML} DESTINATION ${CMAKE_INSTALL_DATADIR}/orven-dmx-config/help)
  endif()

  # The application menu: the desktop entry and its icon in every size drawn.
  file(GLOB _orven_icon_sizes RELATIVE ${PROJECT_SOURCE_DIR}/res/icons
       ${PROJECT_SOURCE_DIR}/res/icons/*x*)
  foreach(_size IN LISTS _orven_icon_sizes)
    if(EXISTS ${PROJECT_SOURCE_DIR}/res/icons/${_size}/orven-dmx-config.png)
      install(FILES ${PROJECT_SOURCE_DIR}/res/icons/${_size}/orven-dmx-config.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps)
    endif()
  endforeach()
  # The desktop entry is named after the AppStream id, as software centres expect.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.orven.DmxConfigTool.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The software centre's description. The release date is the date of the sources (the last
  # commit), else of the build.
  execute_process(COMMAND git log -1 --format=%cs
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE ORVEN_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _orven_git_result ERROR_QUIET)
  if(NOT _orven_git_result EQUAL 0 OR NOT ORVEN_RELEASE_DATE)
    string(TIMESTAMP ORVEN_RELEASE_DATE "%Y-%m-%d" UTC)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/com.orven.DmxConfigTool.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/com.orven.DmxConfigTool.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/com.orven.DmxConfigTool.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# ---- The Debian package ------------------------------------------------------------------------

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "orven-dmx-config")
set(CPACK_PACKAGE_VENDOR "ORVEN Lighting")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "ORVEN Lighting <support@orven.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration tool for ORVEN DMX512 LED tubes")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ORVEN Lighting <support@orven.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVEN_WEBSITE}")
# The extended description under the summary line (CPack indents it for the control file).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Configures ORVEN DMX512 LED tubes through the USB-serial ORVEN Config Cable:
tube type, LED mode, DMX address, live, config and test modes, static colours
and firmware updates. The package holds the window program orven-dmx-config,
the command-line companion orven-dmx with its manual pages and bash, zsh and
fish completion, a desktop entry with software-centre metadata, and a udev
rule that lets the logged-in user open the cable and keeps ModemManager away
from it.")
# Library dependencies from the programs themselves (dpkg-shlibdeps), and libcurl, which the
# update check loads at run time (dlopen), so dpkg-shlibdeps cannot see it. 7.85 brought the
# protocol lists the check sets.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
# The help page and the maker's site are opened in the default browser.
# wx3.2-i18n: the toolkit's own catalogs, for the stock dialogs' buttons in the window's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, wx3.2-i18n")

# postinst and postrm: let udev pick up or forget the cable's rule at once (neither ever fails
# the installation or the removal).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
