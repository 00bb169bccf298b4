# cmake -DSOURCE_DIR=<checkout> -DFOLDERS=<folder;...> -P CheckSystemHeaders.cmake
# Fails when a source in one of the folders includes a header of the operating system (POSIX,
# Linux, Windows) instead of reaching the system through platform/.
set(system_headers
  "unistd\\.h" "fcntl\\.h" "spawn\\.h" "dirent\\.h" "pwd\\.h" "grp\\.h" "termios\\.h" "poll\\.h"
  "signal\\.h" "csignal" "pthread\\.h" "sched\\.h" "semaphore\\.h" "dlfcn\\.h" "syslog\\.h" "libgen\\.h"
  "glob\\.h" "fnmatch\\.h" "ftw\\.h" "utime\\.h" "mqueue\\.h" "netdb\\.h" "ifaddrs\\.h" "wordexp\\.h"
  "sys/[^>]*" "linux/[^>]*" "asm/[^>]*" "netinet/[^>]*" "arpa/[^>]*"
  "windows\\.h" "winbase\\.h" "io\\.h" "direct\\.h" "process\\.h" "shlobj\\.h")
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
if(offences)
  message(FATAL_ERROR "the operating system is reached outside platform/ (move the call behind a "
                      "function of platform/FileSystem.h, Memory.h, Process.h or Terminal.h):\n${offences}")
endif()
