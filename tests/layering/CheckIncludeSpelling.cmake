# cmake -DSOURCE_DIR=<checkout> -DFOLDERS=<folder;...> -P CheckIncludeSpelling.cmake
# Fails when a source in one of the folders includes a project header by any other spelling than
# "<folder>/<header>" with <folder> one of FOLDERS.
include(${CMAKE_CURRENT_LIST_DIR}/CollectIncludes.cmake)
list(JOIN FOLDERS "|" folder_alternatives)
upd_collect_includes(includes ${SOURCE_DIR} "${FOLDERS}" "\"" "\"")
set(offences "")
foreach(include IN LISTS includes)
  string(REGEX REPLACE "^([^:]*):(.*)$" "\\2" header "${include}")
  if(NOT header MATCHES "^(${folder_alternatives})/[A-Za-z0-9_.]+$")
    string(REGEX REPLACE "^([^:]*):(.*)$" "  \\1: \"\\2\"\n" offence "${include}")
    string(APPEND offences "${offence}")
  endif()
endforeach()
if(offences)
  message(FATAL_ERROR "project headers included by another spelling than \"<folder>/<header>\":\n${offences}")
endif()
