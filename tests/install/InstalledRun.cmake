# cmake -DBUILD_DIR=<build> -DWORK=<scratch folder> -DSAMPLE=<form.xls> -P InstalledRun.cmake
# Installs the build into a scratch prefix and converts the sample in both formats with the
# installed upd-convert. A run that did not find its schema warns on standard error; a run whose
# document the schema refused exits 1: either fails the test.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out ${WORK}/state)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()
# The README's first command builds the `programs` target and the install follows it: whatever
# the install puts into bin/ must be a program that target builds, or that install fails on a
# fresh clone. And every program it builds is installed.
file(STRINGS ${BUILD_DIR}/programs.txt built)
file(GLOB installed RELATIVE ${WORK}/prefix/bin ${WORK}/prefix/bin/*)
list(SORT built)
list(SORT installed)
if(NOT built STREQUAL installed)
  message(FATAL_ERROR "bin/ after the install holds [${installed}], the programs target builds [${built}]")
endif()
# The reader holds its input exclusively: a private copy, so that other tests may read the sample.
file(COPY_FILE ${SAMPLE} ${WORK}/in.xls)
# Without --format the program writes 5.03 and says so; a 5.01 run warns of that format and of
# nothing else.
foreach(format default 5.01 5.03)
  set(args --format ${format})
  set(expected_err "")
  set(said "Формат документа: 5.03")
  if(format STREQUAL "default")
    set(args)
  elseif(format STREQUAL "5.01")
    set(expected_err "upd-convert: Формат 5.01 операторы ЭДО не принимают с 1 апреля 2025 года; выберите 5.03.\n")
    set(said "")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_STATE_HOME=${WORK}/state
            ${WORK}/prefix/bin/upd-convert ${args} -o ${WORK}/out ${WORK}/in.xls
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}" "${said}" said_at)
  if(NOT rc EQUAL 0 OR NOT "${err}" STREQUAL "${expected_err}" OR NOT out MATCHES "Выгрузка завершена!"
     OR said_at EQUAL -1)
    message(FATAL_ERROR "format ${format}: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endforeach()
# The installed program keeps its event log in the user's state folder, not beside itself.
file(GLOB logs ${WORK}/state/upd-converter/Log/*.log)
file(GLOB beside ${WORK}/prefix/bin/Log)
if(NOT logs OR beside)
  message(FATAL_ERROR "event log: in the state folder [${logs}], beside the program [${beside}]")
endif()
