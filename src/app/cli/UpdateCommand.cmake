# vexabsl-cli update, and its --demo with a simulated instrument on a pseudo-terminal (POSIX).
target_sources(vexabsl-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/UpdateCommand.cpp ${CMAKE_CURRENT_LIST_DIR}/TerminalUi.cpp)
if(UNIX)
  target_link_libraries(vexabsl-cli PRIVATE vexa_demo)
  target_compile_definitions(vexabsl-cli PRIVATE VEXA_CLI_DEMO)
endif()
