# LIBRARY exports the members, vtables and type information of the classes that the files matching HEADERS declare
# with an export macro, each of them, and nothing else but the vtables and type information of the classes of the
# files matching BASE_HEADERS, which it may hold copies of. NM is the program that lists symbols.
cmake_minimum_required(VERSION 3.21)

execute_process(COMMAND ${NM} --dynamic --defined-only --demangle --format=posix ${LIBRARY}
                OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${table}")

# The classes and functions declared with an export macro, and those of them that are templates, which need not have
# an instance.
function(read_classes pattern result templates)
  file(GLOB headers ${pattern})
  set(classes)
  set(generic)
  foreach(header ${headers})
    file(READ ${header} text)
    string(REGEX MATCHALL "(class VYR_[A-Z_]+_API|VYR_[A-Z_]+_API void) [A-Za-z_0-9]+" heads "${text}")
    list(TRANSFORM heads REPLACE ".* " "")
    list(APPEND classes ${heads})
    string(REGEX MATCHALL "template <[^>]*>\nclass VYR_[A-Z_]+_API [A-Za-z_0-9]+" heads "${text}")
    list(TRANSFORM heads REPLACE ".* " "")
    list(APPEND generic ${heads})
  endforeach()
  set(${result} ${classes} PARENT_SCOPE)
  set(${templates} ${generic} PARENT_SCOPE)
endfunction()

read_classes("${HEADERS}" declared templates)
read_classes("${BASE_HEADERS}" bases base_templates)

set(owners)
foreach(line ${lines})
  string(REGEX REPLACE "^(typeinfo name for |typeinfo for |vtable for |VTT for )" "" name "${line}")
  string(REGEX MATCH "^[A-Za-z_0-9]+" owner "${name}")
  list(APPEND owners ${owner})
  if(owner IN_LIST bases AND NOT name STREQUAL line)
    continue()
  endif()
  if(NOT owner IN_LIST declared)
    message(SEND_ERROR "Exported but not declared: ${line}")
  endif()
endforeach()

foreach(class ${declared})
  if(NOT class IN_LIST owners AND NOT class IN_LIST templates)
    message(SEND_ERROR "Declared but not exported: ${class}")
  endif()
endforeach()
