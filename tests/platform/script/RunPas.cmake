# Runs one .pas script with orvix-script and compares its output with the .expected file.
execute_process(COMMAND ${TOOL} ${SCRIPT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} want)
if(NOT out STREQUAL want)
    file(WRITE ${ACTUAL} "${out}")
    execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
    message(FATAL_ERROR "output differs (exit ${rc}): ${err}")
endif()
