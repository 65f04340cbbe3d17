# Lists the calls a library's archive makes that reach files or zlib (opening,
# listing, the standard file streams, gzip), and checks that there are none
# or, for the fixture that proves the check sees them, that there are some.
execute_process(COMMAND ${NM} --undefined-only --demangle ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "U (open|open64|openat|openat64|fopen|fopen64|freopen|opendir|gz[a-z]+|inflate[A-Za-z0-9_]*|[^\n]*basic_[io]?fstream|[^\n]*filesystem::)[^\n]*"
       calls "${symbols}")
if(EXPECT STREQUAL "none" AND calls)
  string(REPLACE ";" "\n  " calls "${calls}")
  message(FATAL_ERROR "${LIBRARY} reaches files or zlib:\n  ${calls}")
elseif(EXPECT STREQUAL "some" AND NOT calls)
  message(FATAL_ERROR "the check found no file calls in ${LIBRARY}, which reads font files")
endif()
