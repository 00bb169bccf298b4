# cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DWORK=<scratch folder> -DVERSION=<version>
#       -DSAMPLE=<form.xls> -P PackageCheck.cmake
# Builds the Debian package as the README says (cpack -G DEB in the build folder), installs it
# into a scratch root with dpkg and checks what it holds and what it asks for; the installed
# upd-convert converts the sample with the schemas from the package; lintian finds no error, the
# AppStream description validates; and its removal leaves nothing of it in the root.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: status ${rc}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

foreach(tool dpkg dpkg-deb dpkg-shlibdeps lintian appstreamcli)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "${tool} is not installed: run scripts/setup.sh (dpkg-dev, lintian, appstream)")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/deb)
run(cpack -G DEB -B ${WORK}/deb --config ${BUILD_DIR}/CPackConfig.cmake)
run(dpkg --print-architecture)
string(STRIP "${out}" arch)
set(deb ${WORK}/deb/upd-converter_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
  file(GLOB made ${WORK}/deb/*.deb)
  message(FATAL_ERROR "no ${deb}; cpack made [${made}]")
endif()

# The control fields: the version of the project, the libraries found by shlibdeps, what the
# programs need beside them; LibreOffice only suggested.
foreach(field Package Version Depends Suggests)
  run(dpkg-deb -f ${deb} ${field})
  string(STRIP "${out}" ${field})
endforeach()
set(problems "")
if(NOT Package STREQUAL "upd-converter" OR NOT Version STREQUAL VERSION)
  string(APPEND problems "package ${Package} ${Version}, expected upd-converter ${VERSION}\n")
endif()
foreach(dependency libc6 libstdc\\+\\+6 libxml2 libicu[0-9]+ libgsf-1-114 libqt6widgets6 libqt6printsupport6
                   fonts-dejavu-core qt6-translations-l10n)
  if(NOT Depends MATCHES "(^|, )${dependency}( |,|$)")
    string(APPEND problems "Depends lacks ${dependency}: ${Depends}\n")
  endif()
endforeach()
if(Depends MATCHES "libreoffice" OR NOT Suggests MATCHES "^libreoffice-calc-nogui")
  string(APPEND problems "LibreOffice is to be suggested only: Depends ${Depends}; Suggests ${Suggests}\n")
endif()
# No maintainer script: the package's files are all dpkg knows of, so that its removal takes all.
run(dpkg-deb --control ${deb} ${WORK}/control)
file(GLOB control_files RELATIVE ${WORK}/control ${WORK}/control/*)
list(SORT control_files)
if(NOT control_files STREQUAL "control;md5sums")
  string(APPEND problems "the control part holds [${control_files}], expected control and md5sums only\n")
endif()

# Installed into a scratch root of its own, with a dpkg database of its own.
set(root ${WORK}/root)
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates ${root}/var/lib/dpkg/triggers)
file(TOUCH ${root}/var/lib/dpkg/status ${root}/var/lib/dpkg/available)
set(dpkg dpkg --root=${root} --log=${WORK}/dpkg.log --force-depends --force-script-chrootless)
run(id -u)
if(NOT out MATCHES "^0")
  list(APPEND dpkg --force-not-root)
endif()
run(${dpkg} --install ${deb})
run(${dpkg} --listfiles upd-converter)
set(listed "${out}")

file(STRINGS ${BUILD_DIR}/programs.txt programs)
file(GLOB schemas RELATIVE ${SOURCE_DIR}/schema ${SOURCE_DIR}/schema/*.xsd)
set(expected "")
foreach(program IN LISTS programs)
  list(APPEND expected usr/bin/${program} usr/share/man/man1/${program}.1.gz)
endforeach()
foreach(xsd IN LISTS schemas)
  list(APPEND expected usr/share/upd-converter/schema/${xsd})
endforeach()
list(APPEND expected usr/share/doc/upd-converter/copyright usr/share/doc/upd-converter/changelog.gz)
if("upd-converter" IN_LIST programs)
  list(APPEND expected usr/share/applications/upd-converter.desktop
       usr/share/icons/hicolor/64x64/apps/upd-converter.png usr/share/icons/hicolor/256x256/apps/upd-converter.png
       usr/share/metainfo/ru.updconverter.converter.metainfo.xml)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${root}/${file} OR NOT listed MATCHES "(^|\n)/${file}\n")
    string(APPEND problems "the package does not install /${file}\n")
  endif()
endforeach()
foreach(program IN LISTS programs)
  # The page in the package is the one written from the program's help.
  run(gzip -dc ${root}/usr/share/man/man1/${program}.1.gz)
  file(READ ${BUILD_DIR}/packaging/man/${program}.1 built_page)
  if(NOT out STREQUAL built_page)
    string(APPEND problems "${program}(1) in the package is not the page written from its help\n")
  endif()
endforeach()

# One version everywhere: the package, the programs, the AppStream release.
run(${root}/usr/bin/upd-convert --version)
if(NOT out STREQUAL "upd-convert ${VERSION}\n")
  string(APPEND problems "upd-convert --version says «${out}», the package ${VERSION}\n")
endif()
if("upd-converter" IN_LIST programs)
  run(${root}/usr/bin/upd-converter --version)
  if(NOT out STREQUAL "upd-converter ${VERSION}\n")
    string(APPEND problems "upd-converter --version says «${out}», the package ${VERSION}\n")
  endif()
  set(metainfo ${root}/usr/share/metainfo/ru.updconverter.converter.metainfo.xml)
  file(READ ${metainfo} text)
  if(NOT text MATCHES "<release version=\"${VERSION}\"")
    string(APPEND problems "the AppStream description names another release than ${VERSION}\n")
  endif()
  execute_process(COMMAND appstreamcli validate --no-net ${metainfo} RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT rc EQUAL 0)
    string(APPEND problems "appstreamcli validate:\n${said}\n")
  endif()
endif()

# The installed program converts with the schemas the package brought.
file(MAKE_DIRECTORY ${WORK}/out ${WORK}/state)
file(COPY_FILE ${SAMPLE} ${WORK}/in.xls)
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_STATE_HOME=${WORK}/state
                        ${root}/usr/bin/upd-convert -o ${WORK}/out ${WORK}/in.xls
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Выгрузка завершена!" OR NOT err STREQUAL "")
  string(APPEND problems "the installed upd-convert: status ${rc}\n${out}${err}\n")
endif()

# lintian: no error (warnings and notes are shown, not failed on).
execute_process(COMMAND lintian --fail-on error --tag-display-limit 0 ${deb}
                RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
message(STATUS "lintian:\n${said}")
if(NOT rc EQUAL 0)
  string(APPEND problems "lintian reports errors:\n${said}\n")
endif()

# Removed, it leaves no file of its own behind.
run(${dpkg} --remove upd-converter)
file(GLOB_RECURSE left RELATIVE ${root} LIST_DIRECTORIES true ${root}/*)
list(FILTER left EXCLUDE REGEX "^var(/lib(/dpkg(/.*)?)?)?$")
if(left)
  string(APPEND problems "after its removal the root still holds [${left}]\n")
endif()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
