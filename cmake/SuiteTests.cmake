# Run by CTest before it runs tests (see lumetta_suite_tests in Lumetta.cmake): lists a GoogleTest program's cases
# and writes one CTest test per suite, which runs the suite's cases in one process. Cases whose full name matches
# OWN_PROCESS get a test and a process of their own, named <suite>.<case> as usual, and their suite's test leaves
# them out; so do cases a script selects or leaves out by name.

function(lumetta_write_suite_tests)
    cmake_parse_arguments(ARG "" "EXECUTABLE;WORKING_DIR;CTEST_FILE;OWN_PROCESS;LOCK;TIMEOUT" "LABELS" ${ARGN})
    execute_process(COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
        WORKING_DIRECTORY "${ARG_WORKING_DIR}" TIMEOUT 120
        OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the cases of ${ARG_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
    endif()

    # Names never hold list separators or brackets; the comments after them (parameter values) may.
    string(REPLACE ";" "" listing "${listing}")
    string(REPLACE "[" "" listing "${listing}")
    string(REPLACE "]" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites)
    set(suite)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
            list(APPEND suites "${suite}")
            set(cases_${suite})
        elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)( .*)?$")
            list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
        endif()
    endforeach()

    set(properties WORKING_DIRECTORY "[==[${ARG_WORKING_DIR}]==]" TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        list(APPEND properties LABELS "[==[${ARG_LABELS}]==]")
    endif()
    if(ARG_LOCK)
        list(APPEND properties RESOURCE_LOCK "[==[${ARG_LOCK}]==]")
    endif()
    list(JOIN properties " " properties)

    set(script "")
    foreach(suite IN LISTS suites)
        if(suite MATCHES "(^|/)DISABLED_")
            continue()
        endif()
        set(grouped 0)
        set(own)
        foreach(case IN LISTS cases_${suite})
            if(case MATCHES "^DISABLED_")
                continue()
            endif()
            if(ARG_OWN_PROCESS AND "${suite}.${case}" MATCHES "${ARG_OWN_PROCESS}")
                list(APPEND own "${suite}.${case}")
            else()
                math(EXPR grouped "${grouped} + 1")
            endif()
        endforeach()
        if(grouped GREATER 0)
            set(filter "${suite}.*")
            if(own)
                list(JOIN own ":" left_out)
                string(APPEND filter "-${left_out}")
            endif()
            string(APPEND script
                "add_test([==[${suite}.*]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
                "set_tests_properties([==[${suite}.*]==] PROPERTIES ${properties})\n")
        endif()
        foreach(name IN LISTS own)
            string(APPEND script
                "add_test([==[${name}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${name}]==])\n"
                "set_tests_properties([==[${name}]==] PROPERTIES ${properties}"
                " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
        endforeach()
    endforeach()
    file(WRITE "${ARG_CTEST_FILE}" "${script}")
endfunction()
