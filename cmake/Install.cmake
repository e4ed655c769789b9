# Installation in the usual layout and the Debian package.
#
#   cmake --install <build> --prefix <dir>
#     <dir>/bin/orven-dmx, <dir>/bin/orven-dmx-config
#     <dir>/share/orven-dmx-config/res/*.png          the window's pictures (found from bin/../share)
#     <dir>/share/icons/hicolor/<N>x<N>/apps/orven-dmx-config.png
#     <dir>/share/applications/orven-dmx-config.desktop
#     <dir>/lib/udev/rules.d/70-orven-config-cable.rules
#
#   cpack -G DEB   (run in the build directory) builds orven-dmx-config_<version>_<arch>.deb
#   with everything under /usr.
include(GNUInstallDirs)

# udev reads /usr/lib/udev/rules.d (and /etc/udev/rules.d), not libdir's multiarch folder, so the
# rule goes to lib/udev/rules.d below the prefix: /usr/lib/udev/rules.d in the package.
set(ORVEN_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the Config Cable's udev rule is installed (relative to the prefix, or absolute)")

install(TARGETS orven-dmx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The cable is used by both programs: the rule is installed with either.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/70-orven-config-cable.rules
        DESTINATION ${ORVEN_UDEV_RULES_DIR})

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

  # The application menu: the desktop entry and its icon in every size drawn.
  file(GLOB _orven_icon_sizes RELATIVE ${PROJECT_SOURCE_DIR}/res/icons
       ${PROJECT_SOURCE_DIR}/res/icons/*x*)
  foreach(_size IN LISTS _orven_icon_sizes)
    if(EXISTS ${PROJECT_SOURCE_DIR}/res/icons/${_size}/orven-dmx-config.png)
      install(FILES ${PROJECT_SOURCE_DIR}/res/icons/${_size}/orven-dmx-config.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps)
    endif()
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/orven-dmx-config.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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
the command-line companion orven-dmx, a desktop entry, and a udev rule that
lets the logged-in user open the cable and keeps ModemManager away from it.")
# Library dependencies from the programs themselves (dpkg-shlibdeps), and libcurl, which the
# update check loads at run time (dlopen), so dpkg-shlibdeps cannot see it. 7.85 brought the
# protocol lists the check sets.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
# The help page and the maker's site are opened in the default browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

# postinst: let udev pick up the cable's rule at once (never fails the installation).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
