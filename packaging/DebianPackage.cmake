# `cpack` in the build folder makes the Debian package vexabsl_<version>_<arch>.deb of what
# `cmake --install` puts in place. Its dependencies are the libraries the programs link (Qt 6 and
# the C++ runtime), as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexabsl)
set(CPACK_PACKAGE_VENDOR "Halvern Devices, Inc")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for Halvern Devices instruments and digital sensors")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Halvern Devices, Inc")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION [=[Updates the firmware of Halvern Devices instruments, data loggers and SDI-12
digital sensors through the resident firmware loader each device carries,
keeping the device's settings.

Contents: the vexabsl window (Hygrel 8 LZR), the vexabsl-sensor window (a
digital sensor behind a Readix or a NIMBO comm device), the vexabsl-cli
command line, and vexabsl-devsim, simulated devices on pseudo-terminals for
trying the updater without hardware.]=])

include(CPack)
