# Which headers a library shows the rest of the program.
#
# Every library keeps its headers in its own folder and is included as "<folder>/<header>.h".
# The source tree itself is on no include path: a library's own sources see their folder through
# a private root (build/include/<library>.private/<folder>, a link to the folder), everyone else
# sees only the headers the library lists as public (build/include/<library>/<folder>/, one link
# per header). What reaches a header therefore follows the link dependencies: a library that
# does not link another, or includes a header the other keeps to itself, fails to compile.
#
# Tests, fuzz targets and benchmarks look inside the library they exercise with
# upd_private_headers; the programs and the other libraries never do.
#
# Each library remembers its folder and its public headers (target properties UPD_FOLDER,
# UPD_SOURCE_FOLDER, UPD_PUBLIC_HEADERS, UPD_ALL_PUBLIC; the global property UPD_LIBRARIES lists
# the libraries),
# so that the layering tests are drawn from the link graph itself (tests/layering).

set(UPD_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# upd_library_headers(<library> PUBLIC <header>... [ALL_PUBLIC])
# Called from the library's folder. ALL_PUBLIC: the library has no header of its own beside the
# public ones (its folder may hold another library's), so it gets no private root and compiles
# against its public headers like everyone else.
function(upd_library_headers LIB)
  cmake_parse_arguments(H "ALL_PUBLIC" "" "PUBLIC" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set_target_properties(${LIB} PROPERTIES
    UPD_FOLDER ${folder} UPD_SOURCE_FOLDER ${CMAKE_CURRENT_SOURCE_DIR} UPD_PUBLIC_HEADERS "${H_PUBLIC}"
    UPD_ALL_PUBLIC "${H_ALL_PUBLIC}")
  set_property(GLOBAL APPEND PROPERTY UPD_LIBRARIES ${LIB})
  set(public_root ${UPD_INCLUDE_ROOT}/${LIB})
  # A header taken off the list must not stay reachable from an earlier configure.
  file(REMOVE_RECURSE ${public_root})
  file(MAKE_DIRECTORY ${public_root}/${folder})
  foreach(header IN LISTS H_PUBLIC)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "${LIB}: the public header ${folder}/${header} does not exist")
    endif()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${public_root}/${folder}/${header} SYMBOLIC)
  endforeach()
  if(H_ALL_PUBLIC)
    target_include_directories(${LIB} PUBLIC ${public_root})
  else()
    set(private_root ${UPD_INCLUDE_ROOT}/${LIB}.private)
    file(MAKE_DIRECTORY ${private_root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${private_root}/${folder} SYMBOLIC)
    target_include_directories(${LIB} PRIVATE ${private_root} INTERFACE ${public_root})
  endif()
endfunction()

# upd_private_headers(<target> <library>...)
# The target compiles as the libraries' own sources do: their private roots and everything their
# sources see. For tests, fuzz targets and benchmarks only.
function(upd_private_headers TARGET)
  foreach(lib IN LISTS ARGN)
    target_include_directories(${TARGET} PRIVATE $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()
