# velmara ui --interactive opens its windows, draws the rollup and the preview, and writes
# them as a picture: the picture must exist and be too large for two blank windows. A second
# program presses "Mutate Layers" meanwhile: the preview must have been rendered again.
file(REMOVE ${OUT})
execute_process(COMMAND ${WINE} ${VELMARA} ui --interactive --screenshot ${OUT}
                COMMAND ${WINE} ${POKE}
                RESULTS_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT status STREQUAL "0;0")
  message(FATAL_ERROR "velmara ui --interactive failed (${status}): ${out} ${err}")
endif()
if(NOT out MATCHES "preview rendered ([0-9]+) times")
  message(FATAL_ERROR "velmara did not say how often it rendered: ${out}")
endif()
if(CMAKE_MATCH_1 LESS 2)
  message(FATAL_ERROR "the preview was not rendered again after the mutation: ${out}")
endif()
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "no picture written to ${OUT}")
endif()
file(SIZE ${OUT} size)
if(size LESS 10000)
  message(FATAL_ERROR "the picture ${OUT} is only ${size} bytes: the windows did not draw")
endif()
