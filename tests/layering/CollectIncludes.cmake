# upd_collect_includes(<out> <source dir> <folders> <open delimiter> <close delimiter>)
# Every include of the sources (.h, .cpp, .def) in the folders whose name stands between the
# delimiters ('"' '"' for project headers, '<' '>' for the others), as "<source>:<name>" with the
# source relative to the source dir.
function(upd_collect_includes OUT SOURCE_DIR FOLDERS OPEN CLOSE)
  set(found "")
  foreach(folder IN LISTS FOLDERS)
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
                              ${SOURCE_DIR}/${folder}/*.def)
    foreach(source IN LISTS sources)
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*${OPEN}")
      file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*${OPEN}([^${CLOSE}]*)${CLOSE}.*" "\\1" header "${line}")
        list(APPEND found "${where}:${header}")
      endforeach()
    endforeach()
  endforeach()
  set(${OUT} "${found}" PARENT_SCOPE)
endfunction()
