# Run by CTest (see GTestGroups.cmake) with exe, list_file, work_dir, per_group and target set:
# lists the executable's tests when the executable is newer than the last list, writes one test per
# group, and includes the list.
if(NOT EXISTS "${exe}")
    add_test("${target}_NOT_BUILT" "${target}_NOT_BUILT")
    set(${target}_TESTS "${target}_NOT_BUILT")
    return()
endif()

if(NOT EXISTS "${list_file}" OR "${exe}" IS_NEWER_THAN "${list_file}")
    execute_process(COMMAND "${exe}" --gtest_list_tests
        WORKING_DIRECTORY "${work_dir}"
        TIMEOUT 60
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE listing_errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${exe} --gtest_list_tests failed (${result}):\n${listing}${listing_errors}")
    endif()

    # "Suite." (possibly "  # TypeParam = ..." after it), then "  Test" lines ("  # GetParam() = ...").
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
            list(APPEND suites "${suite}")
            set(tests_${suite} "")
        elseif(line MATCHES "^  ([^ #]+)" AND NOT suite STREQUAL "")
            list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
        endif()
    endforeach()

    set(script "")
    set(names "")
    foreach(suite IN LISTS suites)
        list(LENGTH tests_${suite} count)
        if(count EQUAL 0)
            continue()
        endif()
        math(EXPR groups "(${count} + ${per_group} - 1) / ${per_group}")
        foreach(group RANGE 1 ${groups})
            if(groups EQUAL 1)
                set(name "${target}:${suite}")
                set(filter "${suite}.*")
            else()
                set(name "${target}:${suite}#${group}")
                math(EXPR first "(${group} - 1) * ${per_group}")
                list(SUBLIST tests_${suite} ${first} ${per_group} members)
                list(TRANSFORM members PREPEND "${suite}.")
                string(JOIN ":" filter ${members})
            endif()
            string(APPEND script
                "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==])\n"
                "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${work_dir}]==])\n")
            list(APPEND names "${name}")
        endforeach()
    endforeach()
    string(APPEND script "set(${target}_TESTS [==[${names}]==])\n")
    file(WRITE "${list_file}" "${script}")
endif()
include("${list_file}")
