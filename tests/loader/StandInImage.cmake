# Runs the stand-in image generator into OUT and compares the result with the committed file.
# cmake -DPYTHON=... -DGENERATOR=... -DOUT=... -DCOMMITTED=... -P StandInImage.cmake
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what ${GENERATOR} writes")
endif()
