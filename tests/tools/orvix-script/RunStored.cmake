# Runs one stored-script program: orvix-script SCRIPT --database DB, where DB is a fresh copy of the
# template database in the fresh folder WORK. The program's files go to WORK/files, which is its
# working folder, TMPDIR and ORVIX_TEST_TMPDIR. The configuration (WORK/Worker.ini) keeps the
# registry store in WORK and names another database, which nothing of the run may open: a script
# runs against DB alone; its [PATHMAP] maps the drive X: to WORK/files/x. Standard output must equal
# the .expected file beside SCRIPT, and the exit code must be 0.
string(REGEX REPLACE "\\.pas$" ".expected" expected_file ${SCRIPT})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/files/x)
file(COPY_FILE ${TEMPLATE_DB} ${WORK}/crm.fdb)
file(WRITE ${WORK}/Worker.ini
     "[DB]\nDBHOST=\nDBPATH=\nDBFILE=${WORK}/not-this-one.fdb\nDIR=${WORK}\n[PATHMAP]\nX:\\=${WORK}/files/x\n")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ORVIX_TEST_TMPDIR=${WORK}/files TMPDIR=${WORK}/files
            ${TOOL} ${SCRIPT} --database ${WORK}/crm.fdb --config ${WORK}/Worker.ini --user SYSDBA
    WORKING_DIRECTORY ${WORK}/files
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${expected_file} want)
if(NOT out STREQUAL want)
    file(WRITE ${WORK}/actual.txt "${out}")
    execute_process(COMMAND diff -u ${expected_file} ${WORK}/actual.txt)
    message(FATAL_ERROR "output differs (exit ${rc}): ${err}")
endif()
if(NOT rc STREQUAL "0")
    message(FATAL_ERROR "exit ${rc}: ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
