# LIBRARY exports exactly the functions that the files matching HEADERS declare, and imports nothing that ends the
# process. NM is the program that lists symbols.
cmake_minimum_required(VERSION 3.21)

function(read_symbols selection result)
  execute_process(COMMAND ${NM} --dynamic --portability ${selection} ${LIBRARY}
                  OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "[ @][^\n]*\n" ";" names "${table}")
  set(${result} ${names} PARENT_SCOPE)
endfunction()

function(expect_none what)
  if(ARGN)
    message(SEND_ERROR "${what}: ${ARGN}")
  endif()
endfunction()

file(GLOB headers ${HEADERS})
foreach(header ${headers})
  file(READ ${header} text)
  string(REGEX MATCHALL "\nTESSIVA_API [^(;]+" heads "${text}")
  list(TRANSFORM heads REPLACE ".*[ *\n]" "")
  list(APPEND declared ${heads})
endforeach()
read_symbols(--defined-only exported)

set(undeclared ${exported})
list(REMOVE_ITEM undeclared ${declared})
expect_none("Exported but not declared" ${undeclared})

list(REMOVE_ITEM declared ${exported})
expect_none("Declared but not exported" ${declared})

read_symbols(--undefined-only imported)
list(FILTER imported INCLUDE REGEX "^(exit|_exit|_Exit|quick_exit|abort|raise|kill)$")
expect_none("Imported" ${imported})
