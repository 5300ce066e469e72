# The Debian package (scripts/package): one binary package "tavrel" with the programs, the
# libraries, the data files and the integrators' header and pkg-config file.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A release sets the real address (-DTAVREL_MAINTAINER="Name <address>"); without one the field
# is the placeholder, whose .invalid domain no mail reaches.
set(TAVREL_MAINTAINER "" CACHE STRING
    "Maintainer field of the Debian package, \"Name <address>\" (empty: Tavrel developers <tavrel@users.invalid>)")
set(tavrel_maintainer "${TAVREL_MAINTAINER}")
if(tavrel_maintainer STREQUAL "")
  set(tavrel_maintainer "Tavrel developers <tavrel@users.invalid>")
elseif(NOT tavrel_maintainer MATCHES "^[^<>]*[^<> ] <[^<> ]+@[^<> ]+>$")
  message(FATAL_ERROR "TAVREL_MAINTAINER must read \"Name <address>\", not \"${TAVREL_MAINTAINER}\"")
endif()
set(CPACK_PACKAGE_CONTACT "${tavrel_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fiscal drive (FN) diagnostics for cash-register service centres")
set(CPACK_PACKAGE_DESCRIPTION "Tavrel examines a Russian fiscal drive (FN) through a serial adapter: it runs
a diagnostic test, writes a certified test report, mails it, and downloads the
drive's fiscal archive and marking notifications. The package holds the window
(tavrel), the command-line tool (tavrel-cli), the virtual fiscal drive (fnemu)
and the Sorrel C library with its header and pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the binaries (dpkg-shlibdeps); the package's own libraries are in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The libraries need the loader cache refreshed: dpkg's ldconfig trigger does that. The maintainer
# scripts are ours (udev reads the package's rule anew); given them, CPack writes none of its own.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/triggers
    ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only what the install rules name goes into the package (no test programs, no fake drivers).
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Tavrel;Unspecified;/")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
