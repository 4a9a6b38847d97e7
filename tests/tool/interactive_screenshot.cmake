# velmara ui --interactive opens its windows, draws the rollup and the preview, and writes
# them as a picture: the picture must exist and be too large for two blank windows.
file(REMOVE ${OUT})
execute_process(COMMAND ${WINE} ${VELMARA} ui --interactive --screenshot ${OUT}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velmara ui --interactive failed (${status}): ${err}")
endif()
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "no picture written to ${OUT}")
endif()
file(SIZE ${OUT} size)
if(size LESS 10000)
  message(FATAL_ERROR "the picture ${OUT} is only ${size} bytes: the windows did not draw")
endif()
