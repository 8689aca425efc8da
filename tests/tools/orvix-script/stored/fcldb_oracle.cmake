# The oracle of a stored program whose steps fcl-db also has: PROGRAM_fcldb.pp does the same on Free
# Pascal's fcl-db (TBufDataset) and must print what PROGRAM.expected holds, which the stored program
# must print too. Included by the program's own NAME.cmake (`program` is RunStored.cmake's).
find_program(FPC fpc)
if(NOT FPC)
    message(FATAL_ERROR "fpc (Free Pascal) is not installed: scripts/install-deps.sh installs it")
endif()
file(MAKE_DIRECTORY ${WORK}/fpc)
execute_process(COMMAND ${FPC} -Mdelphi -v0 -FE${WORK}/fpc -o${WORK}/fpc/oracle ${program}_fcldb.pp
                RESULT_VARIABLE compiled OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT compiled STREQUAL "0")
    message(FATAL_ERROR "fpc failed: ${said}")
endif()
execute_process(COMMAND ${WORK}/fpc/oracle WORKING_DIRECTORY ${WORK}/fpc
                OUTPUT_VARIABLE oracle_said RESULT_VARIABLE ran)
file(READ ${program}.expected oracle_wanted)
if(NOT ran STREQUAL "0" OR NOT oracle_said STREQUAL oracle_wanted)
    file(WRITE ${WORK}/fpc/oracle.txt "${oracle_said}")
    execute_process(COMMAND diff -u ${program}.expected ${WORK}/fpc/oracle.txt)
    get_filename_component(oracle_expected ${program}.expected NAME)
    message(FATAL_ERROR "fcl-db's output (exit ${ran}) differs from ${oracle_expected}")
endif()
