# Debian package: `cpack -G DEB` in the build folder (or `cmake --build build --target package`).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "agentzemko")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Zemko desktop team <desktop@zemko.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Scanner and printer access for the Zemko online fax service")
set(CPACK_PACKAGE_DESCRIPTION
    "A tray agent that scans through SANE, converts pages to fax format,
uploads them to the fax service and prints the documents it renders. The
service's web pages reach it through a browser extension for Chromium and
Firefox with its native messaging host, or through an NPAPI plug-in.")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Data the libraries do not name: the orientation model of the page turner.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-osd")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(${CMAKE_CURRENT_LIST_DIR}/packaging/debian.cmake)
include(CPack)
