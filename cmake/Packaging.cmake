# The Debian package: cmake --build build --target package writes build/tovali_<version>_<arch>.deb
# (scripts/package.sh builds it and checks it, as CI does).

# The copyright file in Debian's machine-readable form, made from LICENSE so the two never differ.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${license}")
set(holder "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" body_at)
string(SUBSTRING "${license}" ${body_at} -1 body)
string(STRIP "${body}" body)
# Continuation lines start with a space; an empty line is written as " .".
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body "${body}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: Tovali\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat\n"
    " ${body}\n")
# Debian looks for it under the package's name, not the project's.
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovali)

set(TOVALI_PACKAGE_MAINTAINER "The Tovali developers" CACHE STRING
    "The Maintainer field of the Debian package (\"Name <address>\")")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovali)
set(CPACK_PACKAGE_VENDOR "The Tovali developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOVALI_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "keeps several accounts of the Claude and ChatGPT desktop apps side by side")
# Wrapped by hand: the control file keeps lines as they are given.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tovali is a tray utility for one person who keeps several accounts of the\n"
    "Claude and ChatGPT desktop apps. Every account gets a data folder and an app\n"
    "instance of its own, so each stays signed in; Tovali opens them, brings the\n"
    "chosen one to the front, and shares Claude coding sessions between the\n"
    "accounts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program and its module link, found by dpkg-shlibdeps; Qt's own package only
# recommends the platform plugins, without which no window opens; libsodium is opened by its
# soname when an update's signature is checked, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REGEX REPLACE "^libsodium\\.so\\.([0-9]+)$" "libsodium\\1" sodium_package
    ${TOVALI_SODIUM_SONAME})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, ${sodium_package}")
# Installing an update of a Debian package asks for administrator rights through pkexec.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
