# The installed tree: both commands, their man pages, the public headers and
# the viet package, which a separate project then builds against.
add_test(NAME install_tree COMMAND ${CMAKE_COMMAND}
  -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSTAGE=${CMAKE_CURRENT_BINARY_DIR}/stage
  -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/install -DHEADERS=${PROJECT_SOURCE_DIR}/viet
  -DCXX=${CMAKE_CXX_COMPILER}
  "-DCXX_FLAGS=$<$<BOOL:${TALVEK_SANITIZE}>:-fsanitize=address,undefined>"
  -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check.cmake)

# The man pages, through groff with every warning on.
find_program(GROFF groff)
if(GROFF)
  add_test(NAME man_pages COMMAND sh -c "out=$(\"$0\" -ww -z -man -Tutf8 \"$@\" 2>&1) && test -z \"$out\" || { echo \"$out\"; exit 1; }"
    ${GROFF} ${PROJECT_SOURCE_DIR}/man/talvek.1 ${PROJECT_SOURCE_DIR}/man/vnrecode.1
    ${PROJECT_SOURCE_DIR}/man/vnsort.1)
endif()
