# Registers a GoogleTest executable with CTest as groups of tests rather than one test per process.
# Starting a test process costs about half a second of processor time (the binary, Firebird's
# engine, ICU), more than most tests take, so each suite runs in one process, cut into groups of at
# most ORVIX_TESTS_PER_GROUP tests so that the long suites still spread over the cores. The list is
# read from the executable when CTest starts (as gtest_discover_tests's PRE_TEST mode does), so a
# rebuilt executable brings its new tests without a new configure. The names of the registered
# tests are in the variable <target>_TESTS for the properties files that follow.
set(ORVIX_TESTS_PER_GROUP 16 CACHE STRING "Most tests of one suite run by one test process")

function(orvix_gtest_groups target)
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe \"$<TARGET_FILE:${target}>\")
set(list_file \"${list_file}\")
set(work_dir \"${CMAKE_CURRENT_BINARY_DIR}\")
set(per_group ${ORVIX_TESTS_PER_GROUP})
set(target ${target})
include(\"${CMAKE_SOURCE_DIR}/cmake/GTestGroupsList.cmake\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
