# Runs one stored-script program: orvix-script SCRIPT --database DB, where DB is a fresh copy of the
# template database in the fresh folder WORK. The program's files go to WORK/files, which is its
# working folder, TMPDIR and ORVIX_TEST_TMPDIR. The configuration (WORK/Worker.ini) keeps the
# registry store in WORK and names another database, which nothing of the run may open: a script
# runs against DB and what it opens by name alone; its [PATHMAP] maps the drive X: to WORK/files/x.
# Standard output must equal the .expected file beside SCRIPT, and the exit code must be 0. A picture
# NAME.png beside SCRIPT is the program's golden picture: it finds it as golden.png in its working
# folder and compares what it draws with it itself.
# A program that needs more has a NAME.cmake beside it, run first: it makes what the program needs
# in WORK (the printout engine's TempDir) and may set `extra_args` (--var NAME=VALUE ...). A
# NAME.stderr beside it is what standard error must equal as well.
string(REGEX REPLACE "\\.pas$" "" program ${SCRIPT})
set(golden_picture ${program}.png)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/files/x)
if(EXISTS ${golden_picture})
    file(COPY_FILE ${golden_picture} ${WORK}/files/golden.png)
endif()
file(COPY_FILE ${TEMPLATE_DB} ${WORK}/crm.fdb)
file(WRITE ${WORK}/Worker.ini
     "[DB]\nDBHOST=\nDBPATH=\nDBFILE=${WORK}/not-this-one.fdb\nDIR=${WORK}\n[PATHMAP]\nX:\\=${WORK}/files/x\n")
set(extra_args)
if(EXISTS ${program}.cmake)
    include(${program}.cmake)
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ORVIX_TEST_TMPDIR=${WORK}/files TMPDIR=${WORK}/files
            ${TOOL} ${SCRIPT} --database ${WORK}/crm.fdb --config ${WORK}/Worker.ini --user SYSDBA ${extra_args}
    WORKING_DIRECTORY ${WORK}/files
    OUTPUT_VARIABLE captured_stdout ERROR_VARIABLE captured_stderr RESULT_VARIABLE rc)
foreach(stream stdout stderr)
    if(stream STREQUAL "stdout")
        set(expected_file ${program}.expected)
    elseif(EXISTS ${program}.stderr)
        set(expected_file ${program}.stderr)
    else()
        continue()
    endif()
    file(READ ${expected_file} want)
    if(NOT captured_${stream} STREQUAL want)
        file(WRITE ${WORK}/actual.txt "${captured_${stream}}")
        execute_process(COMMAND diff -u ${expected_file} ${WORK}/actual.txt)
        message(FATAL_ERROR "${stream} differs (exit ${rc}): ${captured_stderr}")
    endif()
endforeach()
if(NOT rc STREQUAL "0")
    message(FATAL_ERROR "exit ${rc}: ${captured_stderr}")
endif()
file(REMOVE_RECURSE ${WORK})
