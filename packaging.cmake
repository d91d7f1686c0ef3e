# Debian package: `cpack -G DEB` in the build folder (or `cmake --build build --target package`).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "agentzemko")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Zemko desktop team <desktop@zemko.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Scanner and printer access for the Zemko online fax service")
set(CPACK_PACKAGE_DESCRIPTION
    "A tray agent that scans through SANE, converts pages to fax format, uploads them to the
fax service and prints the documents it renders, plus the NPAPI browser plug-in that lets
the service's web pages use it.")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(CPack)
