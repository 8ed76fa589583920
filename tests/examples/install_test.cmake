# Installs the build in BUILD_DIR under SCRATCH, then builds and runs the example hosts against that copy alone: with
# CMake, with the README's link line, and with pkg-config, each at the compilers' default standard.
function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/installed_host -B ${SCRATCH}/host -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${SCRATCH}/host)
foreach(host cube core_host cad_host)
  run(${SCRATCH}/host/${host})
endforeach()

# The README's own link line, with the compiler alone, on the example and on the README's program.
set(link_line -I ${prefix}/include -L ${prefix}/lib -Wl,-rpath,${prefix}/lib -ltessiva_tfe -ltessiva)
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCH "```c\n([^`]*)```" program "${readme}")
file(WRITE ${SCRATCH}/readme.c "${CMAKE_MATCH_1}")
run(${C_COMPILER} ${SOURCE_DIR}/examples/cube.c -o ${SCRATCH}/cube_by_hand ${link_line})
run(${C_COMPILER} ${SCRATCH}/readme.c -o ${SCRATCH}/readme_by_hand ${link_line})
run(${SCRATCH}/cube_by_hand)
run(${SCRATCH}/readme_by_hand)

# The pkg-config files give whole link lines, the C++ one with the libraries that its headers call into.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
function(flags_of package out)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${package} OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} -Wl,-rpath,${prefix}/lib PARENT_SCOPE)
endfunction()
flags_of(tessiva_tfe c_flags)
flags_of(tessiva_tfe_cpp cxx_flags)
run(${C_COMPILER} ${SOURCE_DIR}/examples/cube.c -o ${SCRATCH}/cube_by_pkgconfig ${c_flags})
run(${SCRATCH}/cube_by_pkgconfig)
foreach(host core_host cad_host)
  run(${CXX_COMPILER} -std=c++20 ${SOURCE_DIR}/examples/${host}.cpp -o ${SCRATCH}/${host}_by_pkgconfig ${cxx_flags})
  run(${SCRATCH}/${host}_by_pkgconfig)
endforeach()
