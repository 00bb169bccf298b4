# cmake -DSOURCE_DIR=<checkout> -DFOLDERS=<folder;...> -P CheckIncludeSpelling.cmake
# Fails when a source in one of the folders includes a project header by any other spelling than
# "<folder>/<header>" with <folder> one of FOLDERS.
list(JOIN FOLDERS "|" folder_alternatives)
set(offences "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
                            ${SOURCE_DIR}/${folder}/*.def)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "^(${folder_alternatives})/[A-Za-z0-9_.]+$")
        file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
        string(APPEND offences "  ${where}: \"${header}\"\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "project headers included by another spelling than \"<folder>/<header>\":\n${offences}")
endif()
