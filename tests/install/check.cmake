# Installs the build tree BUILD_DIR into STAGE, checks what landed there,
# then configures, builds and runs the consumer project in SOURCE against it.
# cmake -DBUILD_DIR=... -DSTAGE=... -DSOURCE=... -DHEADERS=viet -DCXX=... [-DCXX_FLAGS=...] -P check.cmake

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${STAGE}" "${STAGE}-consumer")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${STAGE}")

set(installed bin/talvek bin/vnrecode share/man/man1/talvek.1 share/man/man1/vnrecode.1)
# vnsort is built only with the library's collation key.
if(EXISTS "${BUILD_DIR}/vnsort/vnsort")
  list(APPEND installed bin/vnsort share/man/man1/vnsort.1)
endif()
foreach(path ${installed})
  if(NOT EXISTS "${STAGE}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
# Every header of the library is installed, except those whose opening
# comment calls them internal.
file(GLOB headers "${HEADERS}/*.h")
foreach(header ${headers})
  get_filename_component(name "${header}" NAME)
  file(READ "${header}" content)
  string(REGEX MATCH "^(//[^\n]*\n)*" opening "${content}")
  if(opening MATCHES "[Ii]nternal")
    if(EXISTS "${STAGE}/include/viet/${name}")
      message(FATAL_ERROR "an internal header was installed: ${name}")
    endif()
  elseif(NOT EXISTS "${STAGE}/include/viet/${name}")
    message(FATAL_ERROR "a public header was not installed: ${name}")
  endif()
endforeach()
file(GLOB config "${STAGE}/lib*/cmake/viet/viet-config.cmake" "${STAGE}/lib*/*/cmake/viet/viet-config.cmake")
file(GLOB archive "${STAGE}/lib*/libviet.a" "${STAGE}/lib*/*/libviet.a")
if(NOT config OR NOT archive)
  message(FATAL_ERROR "the viet package is incomplete: config '${config}', library '${archive}'")
endif()

run("${STAGE}/bin/vnrecode" --version)
if(NOT run_output MATCHES "^vnrecode \\(TALVEK\\) ")
  message(FATAL_ERROR "installed vnrecode --version said: ${run_output}")
endif()

run(${CMAKE_COMMAND} -S "${SOURCE}" -B "${STAGE}-consumer" "-DCMAKE_PREFIX_PATH=${STAGE}"
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_BUILD_TYPE=Debug)
run(${CMAKE_COMMAND} --build "${STAGE}-consumer")
run("${STAGE}-consumer/consumer")
if(NOT run_output STREQUAL "viet consumer ok\n")
  message(FATAL_ERROR "the consumer said: ${run_output}")
endif()
