# Runs one formatter's check over a manual page: cmake -DCHECK=... -DPAGE=...
# -P lint.cmake, where CHECK is the command as a list. Any message, on
# either stream, fails the page, since the formatters report warnings and
# still exit with 0.
execute_process(COMMAND ${CHECK} ${PAGE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${PAGE}: status ${status}\n${out}${err}")
endif()
