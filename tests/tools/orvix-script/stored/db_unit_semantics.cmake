# The databases db_unit_semantics.pas opens by name, in WORK (its TempDir): a copy of the CRM's, of
# dialect 1, and an empty one of dialect 3 made by Firebird's isql.
file(COPY_FILE ${TEMPLATE_DB} ${WORK}/dialect1.fdb)
file(WRITE ${WORK}/dialect3.sql
     "SET SQL DIALECT 3;\nCREATE DATABASE '${WORK}/dialect3.fdb' DEFAULT CHARACTER SET WIN1250;\n")
execute_process(COMMAND ${ISQL} -q -b -user SYSDBA -i ${WORK}/dialect3.sql
                RESULT_VARIABLE made OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT made STREQUAL "0")
    message(FATAL_ERROR "the dialect 3 database was not made (${ISQL}: ${made}): ${said}")
endif()
