# Installing and packaging, included at the end of the top CMakeLists.txt, after every install
# rule: the installed programs are stripped, and `cpack -G DEB` in the build folder makes a Debian
# package of the install tree, installed under /usr.

option(TESSELKA_INSTALL_STRIP "Strip the installed programs of their symbols and debug info" ON)
set(TESSELKA_PACKAGE_MAINTAINER "Tesselka developers <tesselka@users.invalid>"
    CACHE STRING "The Maintainer line of the Debian package: name <address>")

if(TESSELKA_INSTALL_STRIP AND CMAKE_STRIP)
    set(stripped_programs "$<TARGET_FILE_NAME:tesselka-cli>")
    if(TESSELKA_BUILD_WINDOW)
        string(APPEND stripped_programs ";$<TARGET_FILE_NAME:tesselka>")
    endif()
    install(CODE "
        set(TESSELKA_STRIP \"${CMAKE_STRIP}\")
        set(TESSELKA_STRIP_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
        set(TESSELKA_STRIP_PROGRAMS \"${stripped_programs}\")")
    install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TesselkaStripInstalled.cmake)
endif()

# qt_standard_project_setup() gives the window an install RPATH of $ORIGIN/../lib for libraries
# installed beside it; there are none, the programs link system libraries only, and Debian's
# policy wants no RPATH in a package.
if(TESSELKA_BUILD_WINDOW)
    set_target_properties(tesselka PROPERTIES INSTALL_RPATH "")
endif()

set(CPACK_PACKAGE_NAME tesselka)
set(CPACK_PACKAGE_VENDOR "Tesselka")
set(CPACK_PACKAGE_CONTACT "${TESSELKA_PACKAGE_MAINTAINER}")
# Debian's form: a synopsis in lower case without a full stop, then the long description in
# lines shorter than 80 columns.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn pictures into HTML tables of coloured cells")
set(CPACK_PACKAGE_DESCRIPTION
    "Tesselka turns a picture (BMP, GIF, JPEG or PNG) into an HTML file that
holds one table: every pixel becomes a cell whose background is the pixel's
colour, so that a browser draws the picture out of table cells. Runs of one
colour merge into larger cells with COLSPAN and ROWSPAN, which makes the file
much smaller.

The package holds the window (tesselka), which picks the picture and the
table's options, and tesselka-cli, the same conversion from the command line
for batches and scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tesselka_0.1.0-1_amd64.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSELKA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt, C++ and C libraries the programs link, with their versions, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's progress text is Japanese; without a font that has its glyphs it shows boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-cjk)

include(CPack)
