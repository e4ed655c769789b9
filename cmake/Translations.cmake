# The window's catalogs: po/<lang>.po compiled to <lang>/LC_MESSAGES/orven-dmx-config.mo.
#
#   build tree   <build>/locale/<lang>/LC_MESSAGES/orven-dmx-config.mo   (beside the program, as res/)
#   Linux        <prefix>/share/locale/<lang>/LC_MESSAGES/...            (cmake/Install.cmake)
#   Windows      <folder>/locale/<lang>/LC_MESSAGES/...                  (cmake/WindowsPackage.cmake)
#
# A new language is one more po/<lang>.po: it is found, compiled and installed like the others,
# and the window's Settings > Language lists it.
#
#   cmake --build <build> --target orven_pot   writes po/orven-dmx-config.pot from the sources
#   cmake --build <build> --target orven_po    brings every po/<lang>.po up to the template
find_program(ORVEN_XGETTEXT xgettext)
find_program(ORVEN_MSGFMT msgfmt)
find_program(ORVEN_MSGMERGE msgmerge)
if(NOT ORVEN_MSGFMT)
  message(FATAL_ERROR "msgfmt not found (scripts/install-deps.sh installs gettext)")
endif()

set(ORVEN_POT ${PROJECT_SOURCE_DIR}/po/orven-dmx-config.pot)
file(GLOB ORVEN_PO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
list(SORT ORVEN_PO_FILES)

set(ORVEN_LANGUAGES "")
set(ORVEN_MO_FILES "")
foreach(_po ${ORVEN_PO_FILES})
  get_filename_component(_lang ${_po} NAME_WE)
  set(_mo ${PROJECT_BINARY_DIR}/locale/${_lang}/LC_MESSAGES/orven-dmx-config.mo)
  add_custom_command(
    OUTPUT ${_mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/locale/${_lang}/LC_MESSAGES
    COMMAND ${ORVEN_MSGFMT} --check -o ${_mo} ${_po}
    DEPENDS ${_po}
    COMMENT "The window's catalog for ${_lang}"
    VERBATIM)
  list(APPEND ORVEN_LANGUAGES ${_lang})
  list(APPEND ORVEN_MO_FILES ${_mo})
endforeach()
add_custom_target(orven_catalogs ALL DEPENDS ${ORVEN_MO_FILES})
set(ORVEN_LANGUAGES ${ORVEN_LANGUAGES} CACHE INTERNAL "The languages of the window's catalogs")
# The window's language menu looks for the catalogs of these languages only (src/gui/language.cpp):
# the toolkit's own search would list every folder of the system's locale tree at every start.
list(JOIN ORVEN_LANGUAGES " " _orven_language_words)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/gui/language.cpp TARGET_DIRECTORY orven_gui
  APPEND PROPERTY COMPILE_DEFINITIONS "ORVEN_CATALOG_LANGUAGES=\"${_orven_language_words}\"")

if(ORVEN_XGETTEXT)
  add_custom_target(orven_pot
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${ORVEN_POT} -DXGETTEXT=${ORVEN_XGETTEXT}
            -P ${PROJECT_SOURCE_DIR}/cmake/MakePot.cmake
    COMMENT "Extracting the window's texts into po/orven-dmx-config.pot"
    VERBATIM)
endif()
if(ORVEN_MSGMERGE)
  set(_orven_merges)
  foreach(_po ${ORVEN_PO_FILES})
    list(APPEND _orven_merges COMMAND ${ORVEN_MSGMERGE} --quiet --update --backup=none --no-wrap ${_po} ${ORVEN_POT})
  endforeach()
  add_custom_target(orven_po ${_orven_merges} COMMENT "Bringing po/*.po up to the template" VERBATIM)
endif()

# Installed where the toolkit looks for them (Linux) or beside the program (Windows).
if(WIN32)
  set(_orven_locale_destination locale)
else()
  include(GNUInstallDirs)
  set(_orven_locale_destination ${CMAKE_INSTALL_LOCALEDIR})
endif()
foreach(_lang ${ORVEN_LANGUAGES})
  install(FILES ${PROJECT_BINARY_DIR}/locale/${_lang}/LC_MESSAGES/orven-dmx-config.mo
          DESTINATION ${_orven_locale_destination}/${_lang}/LC_MESSAGES)
endforeach()

# On Windows the toolkit's own catalog (its stock buttons: OK, Cancel, Yes, No, Browse) comes
# with the program: the catalogs of the same wxWidgets release as Debian's wx3.2-i18n ships them
# (catalogs are the same on every system). On Linux the package recommends wx3.2-i18n instead.
if(WIN32)
  set(ORVEN_WXSTD_CATALOGS /usr/share/locale CACHE PATH "Where <lang>/LC_MESSAGES/wxstd-3.2.mo are found (wx3.2-i18n)")
  foreach(_lang ${ORVEN_LANGUAGES})
    set(_wxstd ${ORVEN_WXSTD_CATALOGS}/${_lang}/LC_MESSAGES/wxstd-3.2.mo)
    if(EXISTS ${_wxstd})
      file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/locale/${_lang}/LC_MESSAGES)
      file(COPY ${_wxstd} DESTINATION ${PROJECT_BINARY_DIR}/locale/${_lang}/LC_MESSAGES)
      install(FILES ${_wxstd} DESTINATION locale/${_lang}/LC_MESSAGES)
    else()
      message(WARNING "${_wxstd} not found: the stock buttons stay English in ${_lang} (scripts/install-win-deps.sh installs wx3.2-i18n)")
    endif()
  endforeach()
endif()
