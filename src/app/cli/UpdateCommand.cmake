# vexabsl-cli update and update-sensor, and their --demo with a simulated instrument, or a sensor
# behind a comm device, on a pseudo-terminal (POSIX).
target_sources(vexabsl-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/UpdateCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateSensorCommand.cpp ${CMAKE_CURRENT_LIST_DIR}/UpdateRun.cpp ${CMAKE_CURRENT_LIST_DIR}/TerminalUi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StationEvents.cpp ${CMAKE_CURRENT_LIST_DIR}/StationRun.cpp ${CMAKE_CURRENT_LIST_DIR}/StationDisplay.cpp)
if(UNIX)
  target_link_libraries(vexabsl-cli PRIVATE vexa_demo)
  target_compile_definitions(vexabsl-cli PRIVATE VEXA_CLI_DEMO)
endif()
