# Installing and packaging, included at the end of the top CMakeLists.txt, after every install
# rule: the installed programs are stripped, and `cpack -G DEB` in the build folder makes a Debian
# package of the install tree, installed under /usr.

option(TESSELKA_INSTALL_STRIP "Strip the installed programs of their symbols and debug info" ON)

# Each program is stripped with its own component, so that each package gets it stripped.
if(TESSELKA_INSTALL_STRIP AND CMAKE_STRIP)
    set(strip_components cli)
    set(cli_programs "$<TARGET_FILE_NAME:tesselka-cli>")
    if(TESSELKA_BUILD_WINDOW)
        list(APPEND strip_components window)
        set(window_programs "$<TARGET_FILE_NAME:tesselka>")
    endif()
    foreach(component IN LISTS strip_components)
        install(CODE "
            set(TESSELKA_STRIP \"${CMAKE_STRIP}\")
            set(TESSELKA_STRIP_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
            set(TESSELKA_STRIP_PROGRAMS \"${${component}_programs}\")" COMPONENT ${component})
        install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TesselkaStripInstalled.cmake COMPONENT ${component})
    endforeach()
endif()

# qt_standard_project_setup() gives the window an install RPATH of $ORIGIN/../lib for libraries
# installed beside it; there are none, the programs link system libraries only, and Debian's
# policy wants no RPATH in a package.
if(TESSELKA_BUILD_WINDOW)
    set_target_properties(tesselka PROPERTIES INSTALL_RPATH "")
endif()

# Two packages: tesselka-cli (the command line and its manual page, needing the C and C++
# runtimes and the codec libraries alone, so that a server or a container gets no toolkit) and
# tesselka (the window, its desktop entry, icon, metadata and manual page, needing Qt). The window
# package depends on the command line's, so that installing Tesselka gives both programs as one
# package did before.
set(CPACK_PACKAGE_NAME tesselka)
set(CPACK_PACKAGE_VENDOR "Tesselka")
set(CPACK_PACKAGE_CONTACT "${TESSELKA_PACKAGE_MAINTAINER}")
set(about_tesselka
    "Tesselka turns a picture (BMP, GIF, JPEG, PNG or WebP) into an HTML file
that holds one table: every pixel becomes a cell whose background is the
pixel's colour, so that a browser draws the picture out of table cells. Runs
of one colour merge into larger cells with COLSPAN and ROWSPAN, which makes
the file much smaller.")
# Debian's form: a synopsis in lower case without a full stop, then the long description in
# lines shorter than 80 columns. CPack's DEB generator puts CPACK_PACKAGE_DESCRIPTION_SUMMARY in
# front of each package's own description unless it is CPack's placeholder, which it is set to
# here: each package's first line is its own synopsis.
set(CPACK_DEBIAN_CLI_DESCRIPTION "turn pictures into HTML tables of coloured cells, on the command line
${about_tesselka}

This package holds tesselka-cli, the conversion from the command line for
batches, scripts and servers; it needs no window system.")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "turn pictures into HTML tables of coloured cells, in a window
${about_tesselka}

This package holds the window (tesselka), which picks the picture and the
table's options. The command line comes with it, in tesselka-cli.")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TESSELKA_BUILD_WINDOW)
    list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tesselka-cli)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME tesselka)
set(CPACK_COMPONENT_WINDOW_DEPENDS cli) # Depends: tesselka-cli (= VERSION)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tesselka_0.1.0-1_amd64.deb, tesselka-cli_0.1.0-1_amd64.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSELKA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries each program links, with their versions, found by dpkg-shlibdeps: C, C++ and the
# codecs for the command line, Qt besides for the window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's captions and boxes ask for DejaVu Sans Condensed, which another font replaces badly
# (the path box cut the descenders of p, g and j). Its progress text is Japanese; without a font
# that has its glyphs it shows boxes, which a user may accept on a system without them.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS fonts-dejavu-extra)
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS fonts-noto-cjk)

include(CPack)
