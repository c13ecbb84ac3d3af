# vexabsl-cli check-version and feedback: the web services from the command line.
target_sources(vexabsl-cli PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CheckVersionCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FeedbackCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TerminalWebUi.cpp)
target_link_libraries(vexabsl-cli PRIVATE vexa_web)
