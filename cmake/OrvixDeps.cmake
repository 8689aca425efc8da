# System libraries, all from Debian packages (scripts/deps/*.txt lists them).
include(${CMAKE_CURRENT_LIST_DIR}/GTestGroups.cmake)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_path(FBCLIENT_INCLUDE_DIR ibase.h)
find_library(FBCLIENT_LIBRARY fbclient)
if(FBCLIENT_INCLUDE_DIR AND FBCLIENT_LIBRARY)
    add_library(orvix_fbclient INTERFACE)
    target_include_directories(orvix_fbclient SYSTEM INTERFACE ${FBCLIENT_INCLUDE_DIR})
    target_link_libraries(orvix_fbclient INTERFACE ${FBCLIENT_LIBRARY})
    add_library(Orvix::fbclient ALIAS orvix_fbclient)
else()
    message(FATAL_ERROR "Firebird client library not found: run scripts/install-deps.sh")
endif()

# Headers are included by their repository path ("service/helpers/PathMap.h"), but no target sees
# the whole tree: each target that owns headers gets an include folder of its own in the build
# tree, holding links to the headers of its source folder under that path. A target finds a
# header only through a library it links, so an include against the direction of the links does
# not compile. Headers named INTERNAL are linked into a second folder that only the target itself
# sees. The links follow the folder's headers at each build (CONFIGURE_DEPENDS).
function(orvix_target_headers target scope)
    cmake_parse_arguments(H "" "" "INTERNAL" ${ARGN})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" root_name ${folder})
    set(root ${CMAKE_BINARY_DIR}/include/${root_name})
    set(internal_root ${CMAKE_BINARY_DIR}/include-internal/${root_name})
    get_property(linked GLOBAL PROPERTY orvix_headers_${root_name})
    if(NOT linked)
        set_property(GLOBAL PROPERTY orvix_headers_${root_name} TRUE)
        file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
        file(REMOVE_RECURSE ${root} ${internal_root})
        file(MAKE_DIRECTORY ${root}/${folder})
        foreach(header IN LISTS headers)
            get_filename_component(name ${header} NAME)
            if(name IN_LIST H_INTERNAL)
                file(MAKE_DIRECTORY ${internal_root}/${folder})
                file(CREATE_LINK ${header} ${internal_root}/${folder}/${name} SYMBOLIC)
            else()
                file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
            endif()
        endforeach()
    endif()
    target_include_directories(${target} ${scope} ${root})
    if(H_INTERNAL)
        target_include_directories(${target} PRIVATE ${internal_root})
    endif()
endfunction()

# Tests get this helper: gtest executable linked with our test main pieces.
# The test framework and the standard headers most tests include, precompiled once and reused by
# every test executable. It is made by an executable of its own, in the first test folder, so that
# its options (position-independent executable code, the test folders' -O0) are the tests' own.
function(orvix_test_pch_reuse target)
    if(NOT TARGET orvix_test_pch)
        add_executable(orvix_test_pch ${CMAKE_SOURCE_DIR}/cmake/TestPch.cpp)
        target_link_libraries(orvix_test_pch PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
        target_precompile_headers(orvix_test_pch PRIVATE
            <gtest/gtest.h> <algorithm> <atomic> <chrono> <filesystem> <fstream> <functional> <map>
            <memory> <sstream> <string> <thread> <vector>)
    endif()
    target_precompile_headers(${target} REUSE_FROM orvix_test_pch)
endfunction()

function(orvix_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    orvix_test_pch_reuse(${name})
    orvix_target_headers(${name} PRIVATE)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    orvix_gtest_groups(${name})
    # The properties go on after the groups are registered, to every group of the executable.
    set(environment "ORVIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "ORVIX_BINARY_DIR=${CMAKE_BINARY_DIR}"
                    "TSAN_OPTIONS=${ORVIX_TSAN_OPTIONS}")
    set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${properties_file}"
        "if(${name}_TESTS)\n"
        "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
        "      LABELS [==[${T_LABELS}]==] ENVIRONMENT [==[${environment}]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
    if("threads" IN_LIST T_LABELS)
        add_dependencies(thread_tests ${name})
    endif()
endfunction()

# A component library made of every .cpp in its folder, so that several people can add
# units to one folder without touching its list. PUBLIC names what its headers need, PRIVATE
# what only its sources need, INTERNAL_HEADERS the headers no other target may include.
function(orvix_component target)
    cmake_parse_arguments(C "" "" "PUBLIC;PRIVATE;INTERNAL_HEADERS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_library(${target} ${srcs})
    orvix_target_headers(${target} PUBLIC INTERNAL ${C_INTERNAL_HEADERS})
    target_link_libraries(${target} PUBLIC ${C_PUBLIC} PRIVATE ${C_PRIVATE})
endfunction()
