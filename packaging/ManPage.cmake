# Writes vexabsl-cli's manual page from the program's own help (cmake -P, at build time).
#   cmake -DCLI=path/to/vexabsl-cli -DTEMPLATE=vexabsl-cli.1.in -DOUT=vexabsl-cli.1 -DVERSION=1.0.0 -P ManPage.cmake
# The template holds what the help does not say (exit status, environment, files); the synopses,
# the commands, their options and arguments come from the help.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/CliHelp.cmake)

# Running text: a backslash is roff's escape, a line may not start with a request's "." or "'",
# and an option's hyphens are minus signs, so the option can be copied from the page.
function(RoffText out text)
  VexaCliText(text "${text}")
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|[^A-Za-z0-9-])--([A-Za-z0-9])" "\\1\\\\-\\\\-\\2" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A command line: what is typed in bold, what the user fills in in italics.
function(RoffCommandLine out text)
  VexaCliText(text "${text}")
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "^([a-z][a-z0-9-]*)" "\\\\fBvexabsl-cli \\1\\\\fR" text "${text}")
  string(REGEX REPLACE "(--[A-Za-z0-9][A-Za-z0-9-]*)" "\\\\fB\\1\\\\fR" text "${text}")
  string(REGEX REPLACE "(^|[^A-Za-z\\\\])([A-Z][A-Z0-9_]+)" "\\1\\\\fI\\2\\\\fR" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

foreach(required CLI TEMPLATE OUT VERSION)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "ManPage.cmake needs -D${required}=...")
  endif()
endforeach()

VexaReadCliHelp("${CLI}")
set(SYNOPSIS "")
set(COMMANDS "")
foreach(command IN LISTS CLI_COMMANDS)
  RoffCommandLine(line "${CLI_SYNOPSIS_${command}}")
  string(APPEND SYNOPSIS ".br\n${line}\n")

  RoffText(description "${CLI_DESCRIPTION_${command}}")
  string(APPEND COMMANDS ".SS ${command}\n${line}\n.PP\n${description}\n")
  foreach(option IN LISTS CLI_OPTIONS_${command})
    if(option STREQUAL "--help" OR option STREQUAL "--help-all")
      continue()  # every command has them; the description says so once
    endif()
    set(tag "\\fB${option}\\fR")
    if(NOT CLI_SHORT_${command}_${option} STREQUAL "")
      set(tag "\\fB${CLI_SHORT_${command}_${option}}\\fR, ${tag}")
    endif()
    if(NOT CLI_VALUE_${command}_${option} STREQUAL "")
      string(APPEND tag " \\fI${CLI_VALUE_${command}_${option}}\\fR")
    endif()
    string(REPLACE "-" "\\-" tag "${tag}")
    RoffText(text "${CLI_TEXT_${command}_${option}}")
    string(APPEND COMMANDS ".TP\n${tag}\n${text}\n")
  endforeach()
  foreach(argument IN LISTS CLI_ARGUMENTS_${command})
    RoffText(text "${CLI_TEXT_${command}_${argument}}")
    string(APPEND COMMANDS ".TP\n\\fI${argument}\\fR\n${text}\n")
  endforeach()
endforeach()

string(TIMESTAMP DATE "%Y-%m-%d" UTC)  # SOURCE_DATE_EPOCH, where set, makes it reproducible
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
