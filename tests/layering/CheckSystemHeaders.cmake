# cmake -DSOURCE_DIR=<checkout> -DFOLDERS=<folder;...> -P CheckSystemHeaders.cmake
# Fails when a source in one of the folders includes a header of the operating system (POSIX,
# Linux, Windows) instead of reaching the system through platform/, or reaches it through the
# standard library's doors to it: the environment (getenv), renaming (rename) and the system's
# error numbers (errno and its E... names). The environment's folders, renaming into place and
# the reading of error numbers each have one function in platform/.
set(system_headers
  "unistd\\.h" "fcntl\\.h" "spawn\\.h" "dirent\\.h" "pwd\\.h" "grp\\.h" "termios\\.h" "poll\\.h"
  "signal\\.h" "csignal" "pthread\\.h" "sched\\.h" "semaphore\\.h" "dlfcn\\.h" "syslog\\.h" "libgen\\.h"
  "glob\\.h" "fnmatch\\.h" "ftw\\.h" "utime\\.h" "mqueue\\.h" "netdb\\.h" "ifaddrs\\.h" "wordexp\\.h" "getopt\\.h"
  "sys/[^>]*" "linux/[^>]*" "asm/[^>]*" "netinet/[^>]*" "arpa/[^>]*"
  "windows\\.h" "winbase\\.h" "io\\.h" "direct\\.h" "process\\.h" "shlobj\\.h"
  "cerrno" "errno\\.h")
if(NOT FOLDERS)
  message(FATAL_ERROR "no folders to look into")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/CollectIncludes.cmake)
list(JOIN system_headers "|" alternatives)
upd_collect_includes(includes ${SOURCE_DIR} "${FOLDERS}" "<" ">")
set(offences "")
foreach(include IN LISTS includes)
  string(REGEX REPLACE "^([^:]*):(.*)$" "\\2" header "${include}")
  string(TOLOWER "${header}" lower)
  if(lower MATCHES "^(${alternatives})$")
    string(REGEX REPLACE "^([^:]*):(.*)$" "  \\1: <\\2>\n" offence "${include}")
    string(APPEND offences "${offence}")
  endif()
endforeach()

# The names, outside comments, of what reaches the system through the standard library.
set(word_start "(^|[^A-Za-z0-9_])")
set(calls
  "${word_start}(secure_)?getenv[ \t]*\\("
  "${word_start}rename(at2?)?[ \t]*\\("
  "${word_start}errno([^A-Za-z0-9_]|$)"
  "${word_start}E(NOENT|NOTDIR|ISDIR|EXIST|ACCES|PERM|ROFS|NOSPC|DQUOT|NAMETOOLONG|LOOP|XDEV|BUSY|TXTBSY|INTR|AGAIN|WOULDBLOCK|IO|BADF|MFILE|NFILE|NOMEM|INVAL|PIPE|CHILD|SRCH|NOEXEC|FBIG|NOTEMPTY)([^A-Za-z0-9_]|$)")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.def)
  foreach(source IN LISTS sources)
    file(READ ${source} text)
    # Semicolons and brackets would cut or join CMake's list items.
    string(REGEX REPLACE "[][;]" " " text "${text}")
    # Comments may speak of these; only code counts.
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
    foreach(call IN LISTS calls)
      string(REGEX MATCHALL "${call}" found "${text}")
      foreach(match IN LISTS found)
        string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*" name "${match}")
        string(APPEND offences "  ${where}: ${name}\n")
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "the operating system is reached outside platform/ (move the call behind a "
                      "function of platform/FileSystem.h, Memory.h, Process.h, Terminal.h or "
                      "CommandLine.h):\n${offences}")
endif()
