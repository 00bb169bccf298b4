# cmake -DPROGRAM=<program> -DTEMPLATE=<page.1.in> -DOUTPUT=<page.1> -DVERSION=<version>
#       -DDATE=<yyyy-mm-dd> -P UpdManPage.cmake
#
# Writes a program's manual page from its own --help, so that the page and the help cannot
# disagree: the synopsis, the description, the options and the notes after them are the help's
# text; the template adds what a help has no room for (files, examples, see also).
#
# The help is read as every program here writes it:
#   Использование: NAME ARGUMENTS
#   description lines, up to a blank line
#   (blank line)
#   Параметры:
#     -s, --long VALUE     what it does
#                          continued on lines indented deeper
#   (blank line)
#   notes: paragraphs separated by blank lines
#
# The template's @SYNOPSIS@, @DESCRIPTION@, @OPTIONS@, @NOTES@, @VERSION@ and @DATE@ are replaced.

cmake_minimum_required(VERSION 3.25)

foreach(var PROGRAM TEMPLATE OUTPUT VERSION DATE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "UpdManPage.cmake: -D${var}=... is missing")
  endif()
endforeach()

# A program may end --help with a status of its own; what counts is that it printed the help.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT help MATCHES "^Использование: ")
  message(FATAL_ERROR "${PROGRAM} --help (status ${rc}) printed no help:\n${help}${err}")
endif()

# Text as troff shows it literally: backslashes escaped, and no line taken for a request.
function(upd_troff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# "-o, --output ПАПКА": the option names bold (their dashes as minus signs), the value's name italic.
function(upd_troff_option_names out names)
  string(REPLACE "," " , " names "${names}")
  string(REGEX REPLACE " +" ";" words "${names}")
  set(result "")
  foreach(word IN LISTS words)
    if(word STREQUAL ",")
      string(APPEND result ",")
      continue()
    endif()
    if(NOT result STREQUAL "")
      string(APPEND result " ")
    endif()
    if(word MATCHES "^-")
      string(REPLACE "-" "\\-" word "${word}")
      string(APPEND result "\\fB${word}\\fR")
    else()
      upd_troff_text(word "${word}")
      string(APPEND result "\\fI${word}\\fR")
    endif()
  endforeach()
  string(REPLACE " ," "," result "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Lines as a list: CMake's list separator and brackets stand in for themselves only after the split.
string(REPLACE ";" "<semicolon>" help "${help}")
string(REPLACE "[" "<open>" help "${help}")
string(REPLACE "]" "<close>" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(synopsis "")
set(description "")
set(options "")
set(notes "")
set(part usage)
foreach(line IN LISTS lines)
  string(REPLACE "<semicolon>" ";" line "${line}")
  string(REPLACE "<open>" "[" line "${line}")
  string(REPLACE "<close>" "]" line "${line}")
  if(part STREQUAL "usage")
    string(REGEX REPLACE "^Использование: +" "" usage "${line}")
    # The program's name, then its arguments (a regular expression would strip every word: CMake
    # anchors ^ anew after each replacement).
    string(FIND "${usage} " " " space)
    string(SUBSTRING "${usage}" 0 ${space} name)
    string(SUBSTRING "${usage} " ${space} -1 arguments)
    string(STRIP "${arguments}" arguments)
    upd_troff_text(arguments "${arguments}")
    set(synopsis ".B ${name}\n${arguments}")
    set(part description)
  elseif(part STREQUAL "description")
    if(line STREQUAL "")
      set(part before_options)
    else()
      upd_troff_text(line "${line}")
      string(APPEND description "${line}\n")
    endif()
  elseif(part STREQUAL "before_options")
    if(line STREQUAL "Параметры:")
      set(part options)
    elseif(NOT line STREQUAL "")
      # No options block: what follows the description is notes.
      upd_troff_text(line "${line}")
      string(APPEND notes ".PP\n${line}\n")
      set(part notes)
    endif()
  elseif(part STREQUAL "options")
    if(line STREQUAL "")
      set(part notes_start)
    elseif(line MATCHES "^  +-")
      # The names end where two spaces begin the explanation.
      string(REGEX REPLACE "^ +" "" entry "${line}")
      string(FIND "${entry}" "  " gap)
      if(gap EQUAL -1)
        set(names "${entry}")
        set(text "")
      else()
        string(SUBSTRING "${entry}" 0 ${gap} names)
        string(SUBSTRING "${entry}" ${gap} -1 text)
        string(STRIP "${text}" text)
      endif()
      upd_troff_option_names(names "${names}")
      upd_troff_text(text "${text}")
      string(APPEND options ".TP\n${names}\n${text}\n")
    else()
      string(STRIP "${line}" text)
      upd_troff_text(text "${text}")
      string(APPEND options "${text}\n")
    endif()
  else()
    if(line STREQUAL "")
      set(part notes_start)
    else()
      if(part STREQUAL "notes_start")
        string(APPEND notes ".PP\n")
        set(part notes)
      endif()
      string(STRIP "${line}" text)
      upd_troff_text(text "${text}")
      string(APPEND notes "${text}\n")
    endif()
  endif()
endforeach()
if(options STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help lists no options under «Параметры:»:\n${help}")
endif()

file(READ ${TEMPLATE} page)
foreach(key SYNOPSIS DESCRIPTION OPTIONS NOTES)
  string(TOLOWER ${key} var)
  string(REGEX REPLACE "\n$" "" value "${${var}}")
  string(REPLACE "@${key}@" "${value}" page "${page}")
endforeach()
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@DATE@" "${DATE}" page "${page}")
if(page MATCHES "@[A-Z]+@")
  message(FATAL_ERROR "${TEMPLATE}: a placeholder is left: ${CMAKE_MATCH_0}")
endif()
file(WRITE ${OUTPUT} "${page}")
