# Reads vexabsl-cli's own help: its commands and, for each, the description, options and arguments
# its --help lists. The manual page and the shell completion are written from what this finds, so
# they follow the program.
#
# VexaReadCliHelp(CLI) sets, in the caller's scope:
#   CLI_COMMANDS                    the command words, in the help's order
#   CLI_SYNOPSIS_<command>          the general help's line for the command, without its summary
#   CLI_DESCRIPTION_<command>       the description the command's --help gives
#   CLI_OPTIONS_<command>           its options by long name (--port), in the help's order
#   CLI_SHORT_<command>_<option>    the option's short name (-h), if it has one
#   CLI_VALUE_<command>_<option>    the option's value name (PORT); empty for a switch
#   CLI_TEXT_<command>_<option>     the option's description, continued lines joined
#   CLI_ARGUMENTS_<command>         its positional arguments (OUT)
#   CLI_TEXT_<command>_<argument>   the argument's description
#
# Texts are kept free of CMake's list syntax: ";", "[" and "]" stand as the characters 1, 2 and 3
# until VexaCliText turns them back.

string(ASCII 1 _vexa_semicolon)
string(ASCII 2 _vexa_open)
string(ASCII 3 _vexa_close)

# The program's help, one line per list item.
function(_VexaCliHelpLines out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "'${ARGN}' failed (${result}): ${error}")
  endif()
  string(REPLACE ";" "${_vexa_semicolon}" text "${text}")
  string(REPLACE "[" "${_vexa_open}" text "${text}")
  string(REPLACE "]" "${_vexa_close}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Turns a text read by VexaReadCliHelp back into the program's own characters.
function(VexaCliText out text)
  string(REPLACE "${_vexa_semicolon}" ";" text "${text}")
  string(REPLACE "${_vexa_open}" "[" text "${text}")
  string(REPLACE "${_vexa_close}" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(VexaReadCliHelp cli)
  set(variables CLI_COMMANDS)
  set(CLI_COMMANDS "")
  _VexaCliHelpLines(lines "${cli}" help)
  set(inCommands FALSE)
  foreach(line IN LISTS lines)
    if(line STREQUAL "Commands:")
      set(inCommands TRUE)
    elseif(line STREQUAL "")
      set(inCommands FALSE)
    elseif(inCommands)
      # "  update --port PORT ...  update an instrument's firmware": the summary follows the last gap.
      if(NOT line MATCHES "^  (([a-z][a-z0-9-]*).*[^ ])  +[^ ].*$")
        message(FATAL_ERROR "vexabsl-cli help: cannot read the command line '${line}'")
      endif()
      list(APPEND CLI_COMMANDS "${CMAKE_MATCH_2}")
      set(CLI_SYNOPSIS_${CMAKE_MATCH_2} "${CMAKE_MATCH_1}")
      list(APPEND variables CLI_SYNOPSIS_${CMAKE_MATCH_2})
    endif()
  endforeach()
  if(CLI_COMMANDS STREQUAL "")
    message(FATAL_ERROR "vexabsl-cli help lists no commands")
  endif()

  foreach(command IN LISTS CLI_COMMANDS)
    _VexaCliHelpLines(lines "${cli}" "${command}" --help)
    set(section usage)
    set(description "")
    set(options "")
    set(arguments "")
    set(last "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^Usage: ")
        set(section description)
      elseif(line STREQUAL "Options:")
        set(section options)
      elseif(line STREQUAL "Arguments:")
        set(section arguments)
      elseif(line STREQUAL "")
        set(last "")
      elseif(section STREQUAL "description")
        string(APPEND description " ${line}")
      elseif(line MATCHES "^  (-[A-Za-z0-9?], )?(--[A-Za-z0-9][A-Za-z0-9-]*)( <([^>]+)>)?  +([^ ].*)$"
             AND section STREQUAL "options")
        set(last "${CMAKE_MATCH_2}")
        list(APPEND options "${last}")
        set(CLI_VALUE_${command}_${last} "${CMAKE_MATCH_4}")
        set(CLI_TEXT_${command}_${last} "${CMAKE_MATCH_5}")
        string(REGEX REPLACE ", $" "" CLI_SHORT_${command}_${last} "${CMAKE_MATCH_1}")
        list(APPEND variables CLI_SHORT_${command}_${last} CLI_VALUE_${command}_${last} CLI_TEXT_${command}_${last})
      elseif(line MATCHES "^  ([A-Za-z][A-Za-z0-9_-]*)  +([^ ].*)$" AND section STREQUAL "arguments")
        set(last "${CMAKE_MATCH_1}")
        list(APPEND arguments "${last}")
        set(CLI_TEXT_${command}_${last} "${CMAKE_MATCH_2}")
        list(APPEND variables CLI_TEXT_${command}_${last})
      elseif(line MATCHES "^    +([^ ].*)$" AND NOT last STREQUAL "")
        string(APPEND CLI_TEXT_${command}_${last} " ${CMAKE_MATCH_1}")
      else()
        message(FATAL_ERROR "vexabsl-cli ${command} --help: cannot read the line '${line}'")
      endif()
    endforeach()
    string(STRIP "${description}" CLI_DESCRIPTION_${command})
    set(CLI_OPTIONS_${command} "${options}")
    set(CLI_ARGUMENTS_${command} "${arguments}")
    list(APPEND variables CLI_DESCRIPTION_${command} CLI_OPTIONS_${command} CLI_ARGUMENTS_${command})
  endforeach()

  foreach(variable IN LISTS variables)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()
