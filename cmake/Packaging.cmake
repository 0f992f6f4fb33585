# Installation (cmake --install) and the Debian package (cpack -G DEB; scripts/package).
#
#   bin/payquill, bin/quilldb
#   share/payquill/quill.hlp                    the help (found from bin/ as ../share/payquill)
#   share/applications/<id>.desktop             the menu entry
#   share/icons/hicolor/{48x48,scalable}/apps/  the icon
#   share/metainfo/<id>.metainfo.xml            AppStream metadata
#   share/man/man1/{payquill,quilldb}.1.gz
#   share/doc/payquill/{copyright,changelog.gz}
include(GNUInstallDirs)

set(PAYQUILL_APP_ID org.example.payquill)
set(packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# Files that carry the version are made from their templates; manual pages and the change
# log are compressed without a time stamp, as Debian wants them.
set(compressed)
foreach(name quilldb.1 payquill.1 changelog)
  configure_file(${packaging_src}/${name} ${packaging_out}/${name} @ONLY)
  add_custom_command(OUTPUT ${packaging_out}/gz/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${packaging_out}/${name} ${packaging_out}/gz/${name}
    COMMAND gzip -9nf ${packaging_out}/gz/${name}
    DEPENDS ${packaging_out}/${name} ${packaging_src}/${name})
  list(APPEND compressed ${packaging_out}/gz/${name}.gz)
endforeach()
add_custom_target(payquill_packaging_files ALL DEPENDS ${compressed})
configure_file(${packaging_src}/${PAYQUILL_APP_ID}.metainfo.xml
               ${packaging_out}/${PAYQUILL_APP_ID}.metainfo.xml @ONLY)

install(TARGETS quilldb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_out}/gz/quilldb.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/payquill)  # the package's name, as Debian wants it
install(FILES ${packaging_src}/copyright DESTINATION ${docdir})
install(FILES ${packaging_out}/gz/changelog.gz DESTINATION ${docdir})
if(TARGET payquill)
  install(TARGETS payquill RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/src/app/quill.hlp DESTINATION ${CMAKE_INSTALL_DATADIR}/payquill)
  install(FILES ${packaging_src}/${PAYQUILL_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${packaging_out}/${PAYQUILL_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${packaging_src}/payquill.svg DESTINATION ${icons}/scalable/apps)
  install(FILES ${packaging_src}/payquill-48.png DESTINATION ${icons}/48x48/apps
          RENAME payquill.png)
  install(FILES ${packaging_out}/gz/payquill.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME payquill)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Payquill Developers")
set(CPACK_PACKAGE_CONTACT "Payquill Developers <payquill@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draft and print telephone checks")
# Lines of at most 80 characters, as the package's control file wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Payquill drafts telephone checks. A merchant who takes a customer's check\n"
       "details over the telephone types them into one window, sees the amount in\n"
       "words, and prints a bank draft with a MICR line on blank check stock.\n"
       "Checks are kept in a dBASE table that several workstations can share;\n"
       "quilldb looks after the tables from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://payquill.example.org/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from dpkg-shlibdeps; Qt's platform plugins (the window system) are
# loaded at run time, so no library dependency names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
