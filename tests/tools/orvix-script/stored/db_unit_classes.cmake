# What db_unit_classes.pas opens and reads: an empty database of dialect 3 made by Firebird's isql
# in WORK (its TempDir), and the environment it runs in, where ISC_PASSWORD (which the Firebird
# client would log in with) must not reach the script.
file(WRITE ${WORK}/dialect3.sql
     "SET SQL DIALECT 3;\nCREATE DATABASE '${WORK}/dialect3.fdb' DEFAULT CHARACTER SET WIN1250;\n")
execute_process(COMMAND ${ISQL} -q -b -user SYSDBA -i ${WORK}/dialect3.sql
                RESULT_VARIABLE made OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT made STREQUAL "0")
    message(FATAL_ERROR "the dialect 3 database was not made (${ISQL}: ${made}): ${said}")
endif()
set(ENV{ISC_PASSWORD} "not-for-scripts")
set(ENV{ORVIX_STORED_REGION} "Mazowsze")
