# System libraries, all from Debian packages (scripts/deps/*.txt lists them).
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

# Tests get this helper: gtest executable linked with our test main pieces.
function(orvix_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    # The properties go on after discovery: gtest_discover_tests's own PROPERTIES cut a list value
    # (a second label, a second variable) into property names.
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
# units to one folder without touching its list.
function(orvix_component target)
    cmake_parse_arguments(C "" "" "LIBS;OPTIONAL_LIBS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_library(${target} ${srcs})
    target_link_libraries(${target} PUBLIC ${C_LIBS})
    foreach(lib IN LISTS C_OPTIONAL_LIBS)
        if(TARGET ${lib})
            target_link_libraries(${target} PUBLIC ${lib})
        endif()
    endforeach()
endfunction()
