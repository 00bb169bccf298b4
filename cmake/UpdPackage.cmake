# The program as Debian installs software: a package built by `cpack -G DEB` in the build folder,
# with the programs, the schemas, the menu entry and icons (installed by their own folders), and
# what this file adds: the manual pages, the AppStream description for software centres, and the
# package's copyright and changelog. Everything here is installed by `cmake --install` as well,
# so a prefix install and the package hold the same files.
#
# The version comes from project(VERSION) alone: the programs' --version, the manual pages, the
# AppStream release and the package's version all read PROJECT_VERSION.

set(UPD_PACKAGE_MAINTAINER "upd-converter developers <upd-converter@example.org>"
    CACHE STRING "Who answers for the Debian package: «Name <address>»")
set(UPD_COPYRIGHT "The upd-converter developers" CACHE STRING "The copyright holder of the programs")
set(UPD_LICENSE "proprietary" CACHE STRING "The programs' licence, as the copyright file names it")
set(UPD_LICENSE_TEXT "All rights reserved by the copyright holder."
    CACHE STRING "The licence's text, one paragraph")
set(UPD_PACKAGE_NAME upd-converter)
set(UPD_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${UPD_PACKAGE_NAME})
set(UPD_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(UPD_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# --- Manual pages: written from each program's --help when the program is built ---------------

find_program(UPD_GZIP gzip REQUIRED)
# Every installed program has its page: the list is the one the install rules keep.
set(UPD_MAN_PROGRAMS ${UPD_PROGRAM_TARGETS})
set(UPD_MAN_PAGES "")
foreach(program IN LISTS UPD_MAN_PROGRAMS)
  set(page ${UPD_PACKAGING_OUT}/man/${program}.1)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    # A sanitized build's program must not fail its help over leaks at exit.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
            -DTEMPLATE=${UPD_PACKAGING_DIR}/man/${program}.1.in -DOUTPUT=${page}
            -DVERSION=${PROJECT_VERSION} -DDATE=${UPD_RELEASE_DATE}
            -P ${CMAKE_SOURCE_DIR}/cmake/UpdManPage.cmake
    # Compressed as Debian ships manual pages: best compression, no name or time inside.
    COMMAND ${UPD_GZIP} -9nf -k ${page}
    DEPENDS ${program} ${UPD_PACKAGING_DIR}/man/${program}.1.in ${CMAKE_SOURCE_DIR}/cmake/UpdManPage.cmake
    COMMENT "Manual page ${program}(1) from ${program} --help"
    VERBATIM)
  list(APPEND UPD_MAN_PAGES ${page}.gz)
endforeach()
add_custom_target(manpages ALL DEPENDS ${UPD_MAN_PAGES})
# The install copies the pages: the target the README builds before an install makes them.
add_dependencies(programs manpages)
# Russian pages in the default section, so that `man upd-convert` finds them whatever LANG says:
# the programs have no page in another language.
install(FILES ${UPD_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# For the test that compares each page with its program's help.
set(UPD_MAN_LIST "")
foreach(program IN LISTS UPD_MAN_PROGRAMS)
  string(APPEND UPD_MAN_LIST "${program}=$<TARGET_FILE:${program}>=${UPD_PACKAGING_OUT}/man/${program}.1\n")
endforeach()
file(GENERATE OUTPUT ${UPD_PACKAGING_OUT}/manpages.txt CONTENT "${UPD_MAN_LIST}")

# --- AppStream description, beside the menu entry it describes --------------------------------

set(UPD_METAINFO_ID ru.updconverter.converter)
if(TARGET upd-converter)
  configure_file(${UPD_PACKAGING_DIR}/upd-converter.metainfo.xml.in
                 ${UPD_PACKAGING_OUT}/${UPD_METAINFO_ID}.metainfo.xml @ONLY)
  install(FILES ${UPD_PACKAGING_OUT}/${UPD_METAINFO_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# --- The package's copyright and changelog ------------------------------------------------------

# The release date as a Debian changelog writes it ("Fri, 18 Dec 2026 00:00:00 +0000").
string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" date_ok "${UPD_RELEASE_DATE}")
if(NOT date_ok)
  message(FATAL_ERROR "UPD_RELEASE_DATE «${UPD_RELEASE_DATE}» is not YYYY-MM-DD")
endif()
math(EXPR year "${CMAKE_MATCH_1}")
math(EXPR month "${CMAKE_MATCH_2}")
math(EXPR day "${CMAKE_MATCH_3}")
# The weekday (0 = Sunday) by Sakamoto's method.
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
math(EXPR month_index "${month} - 1")
list(GET month_offsets ${month_index} month_offset)
set(y ${year})
if(month LESS 3)
  math(EXPR y "${year} - 1")
endif()
math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${month_offset} + ${day}) % 7")
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET weekdays ${weekday} weekday_name)
list(GET months ${month_index} month_name)
set(UPD_RELEASE_DATE_RFC2822 "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${UPD_PACKAGE_MAINTAINER}")
configure_file(${UPD_PACKAGING_DIR}/copyright.in ${UPD_PACKAGING_OUT}/copyright @ONLY)
configure_file(${UPD_PACKAGING_DIR}/changelog.in ${UPD_PACKAGING_OUT}/changelog @ONLY)
# A version without a Debian revision is a native package: its changelog is changelog.gz.
execute_process(COMMAND ${UPD_GZIP} -9nf -k ${UPD_PACKAGING_OUT}/changelog RESULT_VARIABLE gzip_rc)
if(NOT gzip_rc EQUAL 0)
  message(FATAL_ERROR "gzip of the package's changelog failed")
endif()
install(FILES ${UPD_PACKAGING_OUT}/copyright ${UPD_PACKAGING_OUT}/changelog.gz DESTINATION ${UPD_PACKAGE_DOCDIR})

# --- The Debian package ---------------------------------------------------------------------------

# An install, and so cpack, copies what is built and builds nothing: `--target programs` builds
# exactly what is installed, where the default would build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${UPD_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${UPD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # upd-converter_<version>_<arch>.deb
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "delivery note (UPD) spreadsheet to tax service XML converter")
# The text under the summary (CPack writes the summary as the first line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads a Russian universal transfer document (UPD) filled into a fixed
two-sheet spreadsheet form (.xls, .xlsx) and writes the tax service's XML
exchange file (form 1115131, format 5.03 or 5.01), checked against the
format's schema. Every problem of the form is named by its sheet and cell.
.
The package holds the desktop program upd-converter (Qt 6), the command
line upd-convert (also the printed form as PDF) and the workbook reader's
dump xls-dump, with Russian texts and manual pages.")
# The shared libraries the programs link decide most of what the package needs (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What they need beyond their libraries: the face the printed form is drawn in, and Qt's Russian
# texts for its own dialogs (the window speaks Russian whatever the locale).
set(UPD_PACKAGE_DEPENDS fonts-dejavu-core)
if(TARGET upd-converter)
  string(APPEND UPD_PACKAGE_DEPENDS ", qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${UPD_PACKAGE_DEPENDS}")
# Names in Chinese characters and signs beyond DejaVu's are drawn in these faces; without them the
# printed form still comes out and says what it could not draw.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-symbola")
# LibreOffice only re-saves a zip package the program's own reader refuses (an OpenDocument
# spreadsheet renamed .xlsx); the form's own files, .xls and .xlsx, never need it, and the program
# names the package to install when one does. A suggestion, not the 300 MB of a recommendation.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc-nogui | libreoffice-calc")
include(CPack)
