# velmara_resource_object(<target> <script.rc>): an object library that embeds the
# preprocessed script (as the resource compiler sees it) into whatever links its objects.
function(velmara_resource_object target rc)
  get_filename_component(rc "${rc}" ABSOLUTE)
  get_filename_component(rc_dir "${rc}" DIRECTORY)
  get_filename_component(rc_name "${rc}" NAME)
  if(WIN32)  # the resource compiler makes real resources of it
    add_library(${target} OBJECT ${rc})
    target_include_directories(${target} PRIVATE ${rc_dir})
    return()
  endif()
  set(pre ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc.i)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_rc.cpp)
  add_custom_command(OUTPUT ${pre}
    COMMAND ${CMAKE_C_COMPILER} -E -P -x c -DRC_INVOKED
            -I${PROJECT_SOURCE_DIR}/platform/win32 -I${rc_dir}
            -MD -MF ${pre}.d -MT ${pre} ${rc} -o ${pre}
    DEPENDS ${rc}
    DEPFILE ${pre}.d
    COMMENT "Preprocessing ${rc_name}"
    VERBATIM)
  add_custom_command(OUTPUT ${src}
    COMMAND ${CMAKE_COMMAND} -DIN=${pre} -DOUT=${src} -DSOURCE=${rc_name}
            -P ${PROJECT_SOURCE_DIR}/resources/embed_script.cmake
    DEPENDS ${pre} ${PROJECT_SOURCE_DIR}/resources/embed_script.cmake
    VERBATIM)
  add_library(${target} OBJECT ${src})
endfunction()
