# Installs the build in BUILD_DIR under SCRATCH, then builds and runs the C example against that copy alone.
function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${SCRATCH}/prefix)
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/installed_host -B ${SCRATCH}/host -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${SCRATCH}/prefix)
run(${CMAKE_COMMAND} --build ${SCRATCH}/host)
run(${SCRATCH}/host/cube)

# The README's own link line, with the compiler alone, on the example and on the README's program.
set(prefix ${SCRATCH}/prefix)
set(link_line -I ${prefix}/include -L ${prefix}/lib -Wl,-rpath,${prefix}/lib -ltessiva_tfe -ltessiva)
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCH "```c\n([^`]*)```" program "${readme}")
file(WRITE ${SCRATCH}/readme.c "${CMAKE_MATCH_1}")
run(${C_COMPILER} ${SOURCE_DIR}/examples/cube.c -o ${SCRATCH}/cube_by_hand ${link_line})
run(${C_COMPILER} ${SCRATCH}/readme.c -o ${SCRATCH}/readme_by_hand ${link_line})
run(${SCRATCH}/cube_by_hand)
run(${SCRATCH}/readme_by_hand)
