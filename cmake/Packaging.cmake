# The installable package: the client in /usr/lib/seo-client, a launcher that gives each user a
# working folder of his own, a desktop entry and an icon.
set(SEO_PROMOTER_CODE "s0800001" CACHE STRING "Promoter code written into the packaged general.ini")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/general.ini "${SEO_PROMOTER_CODE}\n")

install(TARGETS seo-client RUNTIME DESTINATION lib/seo-client)
install(PROGRAMS packaging/seo-client-start DESTINATION lib/seo-client)
install(FILES ${CMAKE_BINARY_DIR}/packaging/general.ini packaging/setdomain.ini
        DESTINATION share/seo-client)
install(FILES packaging/seo-client.desktop DESTINATION share/applications)
install(FILES packaging/seo-client.svg DESTINATION share/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME seo-client)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "SEO client team <support@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of an online search-engine-optimisation service")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Declared by hand as well as by shlibdeps: the SQL driver plugins and the WebEngine helper are
# loaded at run time, so no linker dependency names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-psql, libqt6sql6-odbc, libqt6webenginecore6-bin, libqt6webenginecore6, tdsodbc, unixodbc, fonts-wqy-zenhei, qt6-translations-l10n")
include(CPack)
