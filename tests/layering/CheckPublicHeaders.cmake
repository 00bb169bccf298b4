# cmake -DDATA=<library's data file> -P CheckPublicHeaders.cmake
# The data file (written by tests/layering/CMakeLists.txt) names a library, its public headers (as
# files and as others include them), its public links to the program's libraries with their public
# headers ("<library>=<header>,<header>"), and the include path and definitions its users get.
# Fails when the public headers do not compile with what the library hands its users,
# or when a public link is not included by any public header: such a link is the library's own
# business and belongs among its private ones.
cmake_minimum_required(VERSION 3.25)
include(${DATA})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

set(flags -std=c++20 -fsyntax-only -fPIC)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
foreach(definition IN LISTS DEFINITIONS)
  list(APPEND flags -D${definition})
endforeach()

# One translation unit with every public header: what a user of the library compiles.
set(failures "")
set(included "")
set(source ${WORK}/public.cpp)
set(text "")
foreach(header IN LISTS SHOWN)
  string(APPEND text "#include \"${header}\"\n")
endforeach()
file(WRITE ${source} "${text}")
execute_process(COMMAND ${COMPILER} ${flags} ${source} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  string(APPEND failures "the public headers of ${LIBRARY} do not compile with what it links publicly:\n${said}\n")
endif()
foreach(file IN LISTS HEADERS)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    list(APPEND included ${target})
  endforeach()
endforeach()

foreach(link IN LISTS LINKS)
  string(REGEX REPLACE "=.*$" "" dependency "${link}")
  string(REGEX REPLACE "^[^=]*=" "" shown "${link}")
  string(REPLACE "," ";" shown "${shown}")
  set(needed FALSE)
  foreach(header IN LISTS shown)
    if(header IN_LIST included)
      set(needed TRUE)
    endif()
  endforeach()
  if(NOT needed)
    string(APPEND failures "${LIBRARY} links ${dependency} publicly, but none of its public headers includes a "
                           "header of ${dependency}: link it privately.\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
