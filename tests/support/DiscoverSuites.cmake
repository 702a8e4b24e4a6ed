# Writes a ctest file with one test per test suite of a GoogleTest program: the program then starts once
# per suite instead of once per test (the sanitizers' start-up dominated the run), and ctest still runs
# the suites in parallel. Arguments: PROGRAM, OUTPUT, TIMEOUT, HANG_SECONDS (the hang watch's alarm).
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${status}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
    # Suite lines start in the first column and end the name with a dot (typed suites add a comment).
    if(line MATCHES "^([^ #][^ ]*)\\.")
        set(suite "${CMAKE_MATCH_1}")
        string(APPEND script "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
        string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES ENVIRONMENT "
                             "\"VELLATONE_PLATFORM=headless;VELLATONE_HANG_SECONDS=${HANG_SECONDS}\" "
                             "TIMEOUT ${TIMEOUT})\n")
        # The musician's sessions and the ways out of the program drive it click by click, each step waited for within a
        # time-out: they run alone, not beside a machine full of other suites.
        if(suite MATCHES "^(MusicianSession|LeavingTheProgram)")
            string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES RUN_SERIAL TRUE)\n")
        endif()
        math(EXPR count "${count} + 1")
    endif()
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} lists no test suite")
endif()
file(WRITE "${OUTPUT}" "${script}")
