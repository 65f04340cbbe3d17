# Preprocesses one include with a program's include path and checks that the
# header is found, or refused as not found, as the case says.
string(REPLACE "|" ";" directories "${DIRECTORIES}")
set(flags)
foreach(directory IN LISTS directories)
  list(APPEND flags "-I${directory}")
endforeach()
string(MAKE_C_IDENTIFIER "${HEADER}" stem)
file(MAKE_DIRECTORY ${WORK})
set(source ${WORK}/${stem}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")
execute_process(COMMAND ${COMPILER} -std=c++20 -E ${flags} ${source} -o /dev/null
                RESULT_VARIABLE status ERROR_VARIABLE errors)
string(FIND "${errors}" "${HEADER}: No such file" missing)
if(VERDICT STREQUAL "found" AND NOT status EQUAL 0)
  message(FATAL_ERROR "${HEADER} should be found on this include path:\n${errors}")
elseif(VERDICT STREQUAL "refused" AND missing EQUAL -1)
  message(FATAL_ERROR "${HEADER} should not be reachable on this include path (status ${status}):\n${errors}")
endif()
