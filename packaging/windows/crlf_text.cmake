# Writes the manual page as plain text and the README, both with CR LF line ends, for the
# Windows ZIP. Run with -P; GROFF, MAN_PAGE, README, MANUAL_TEXT and README_TEXT are set.
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -rLL=78n ${MAN_PAGE}
  OUTPUT_VARIABLE manual
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not format ${MAN_PAGE}")
endif()
file(READ ${README} readme)
foreach(pair "manual;${MANUAL_TEXT}" "readme;${README_TEXT}")
  list(GET pair 0 variable)
  list(GET pair 1 destination)
  string(REPLACE "\r\n" "\n" text "${${variable}}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
endforeach()
