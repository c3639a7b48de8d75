# Runs one SPIN check of a model: generates the verifier, compiles it, runs
# it and judges its report. Everything is made in WORK_DIR, which is emptied
# first; the models are copied there, so that no pan.c, pan or trail file
# ever lands beside the sources.
#
#   cmake -DSPIN=spin -DCC=cc -DMODEL=models/fair.pml -DWORK_DIR=dir
#         [-DSPIN_FLAGS="-DSPURIOUS ..."] [-DPAN_CFLAGS="-DSAFETY ..."]
#         [-DPAN_FLAGS="-m1000000 ..."] [-DEXPECT=regex]
#         [-DUNREACHED_OK=regex] -P check.cmake
#
# Without EXPECT the check passes only if the search is complete and finds
# no error, and every state that SPIN reports as unreached matches
# UNREACHED_OK. With EXPECT the search must find an error whose report
# matches the regex; the error trail is then replayed by spin, and the end
# of the replay is shown.

foreach(var SPIN CC MODEL WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check.cmake: ${var} is not set")
    endif()
endforeach()

separate_arguments(spin_flags UNIX_COMMAND "${SPIN_FLAGS}")
separate_arguments(pan_cflags UNIX_COMMAND "${PAN_CFLAGS}")
separate_arguments(pan_flags UNIX_COMMAND "${PAN_FLAGS}")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(model_dir "${MODEL}" DIRECTORY)
get_filename_component(model "${MODEL}" NAME)
file(GLOB sources "${model_dir}/*.pml")
file(COPY ${sources} DESTINATION "${WORK_DIR}")

function(run what)
    execute_process(COMMAND ${ARGN}
                    WORKING_DIRECTORY "${WORK_DIR}"
                    RESULT_VARIABLE rc
                    OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    set(out "${out}" PARENT_SCOPE)
    set(rc "${rc}" PARENT_SCOPE)
    file(WRITE "${WORK_DIR}/${what}.log" "${out}")
endfunction()

string(JOIN " " spin_line ${spin_flags})
message(STATUS "spin -a ${spin_line} ${model}")
run(spin "${SPIN}" -a ${spin_flags} "${model}")
if(NOT rc EQUAL 0 OR out MATCHES "[Ee]rror" OR NOT EXISTS "${WORK_DIR}/pan.c")
    message(FATAL_ERROR "spin could not generate the verifier:\n${out}")
endif()

# The verifier is plain C and gets none of the project's flags: no
# sanitizer, no warnings (the generated code trips many). A search that is
# to find an error stops early, so it is not worth optimising for.
if(DEFINED EXPECT AND NOT EXPECT STREQUAL "")
    set(optimise -O0)
else()
    set(optimise -O2)
endif()
string(JOIN " " cflags_line ${pan_cflags})
message(STATUS "cc ${optimise} ${cflags_line} -o pan pan.c")
run(cc "${CC}" ${optimise} -w -DMEMLIM=4096 ${pan_cflags} -o pan pan.c)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the verifier did not compile:\n${out}")
endif()

string(JOIN " " pan_line ${pan_flags})
message(STATUS "./pan ${pan_line}")
run(pan ./pan ${pan_flags})
set(report "${out}")
message("${report}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the verifier failed with status ${rc}")
endif()

if(NOT report MATCHES "errors: ([0-9]+)")
    message(FATAL_ERROR "the verifier's report has no error count")
endif()
set(errors ${CMAKE_MATCH_1})
string(REGEX MATCH "([0-9.e+]+) states, stored" _ "${report}")
set(stored ${CMAKE_MATCH_1})
string(REGEX MATCH "depth reached ([0-9]+)" _ "${report}")
set(depth ${CMAKE_MATCH_1})
string(REGEX MATCH "elapsed time ([0-9.e+]+) seconds" _ "${report}")
set(seconds ${CMAKE_MATCH_1})
if(seconds STREQUAL "")
    set(seconds 0)
endif()
set(figures "${stored} states stored, depth ${depth}, ${seconds} s")

foreach(trouble
        "max search depth too small"
        "out of memory"
        "reached -DMEMLIM bound")
    if(report MATCHES "${trouble}")
        message(FATAL_ERROR "the search was cut short: ${trouble}")
    endif()
endforeach()

if(NOT DEFINED UNREACHED_OK)
    set(UNREACHED_OK "")
endif()
if(NOT DEFINED EXPECT OR EXPECT STREQUAL "")
    if(NOT errors EQUAL 0)
        message(FATAL_ERROR
                "${errors} error(s); the trail is in ${WORK_DIR}: replay it "
                "there with spin -t -p -g -l ${spin_line} ${model}")
    endif()
    if(report MATCHES "Search not completed")
        message(FATAL_ERROR "the search was not completed")
    endif()
    # Every state that the search never reached must be one that may not
    # be reached, such as the end of a process that runs for ever. Each is
    # judged as "proctype: file:line, state n, statement".
    string(REPLACE ";" "," listing "${report}")
    string(REGEX MATCHALL "unreached in [^\n]*|\n\t[^\n]*, state [0-9]+, [^\n]*"
           items "${listing}")
    set(proc "")
    foreach(item IN LISTS items)
        if(item MATCHES "^unreached in (proctype |)(.*)$")
            set(proc "${CMAKE_MATCH_2}")
            continue()
        endif()
        if(proc MATCHES "^claim ")
            continue() # the claim is SPIN's translation of a formula
        endif()
        string(STRIP "${item}" item)
        set(entry "${proc}: ${item}")
        if(UNREACHED_OK STREQUAL "" OR NOT entry MATCHES "${UNREACHED_OK}")
            message(FATAL_ERROR "unreached: ${entry}")
        endif()
    endforeach()
    message(STATUS "passed: ${figures}")
    return()
endif()

if(errors EQUAL 0)
    message(FATAL_ERROR "expected to find: ${EXPECT}; found nothing "
                        "(${figures})")
endif()
if(NOT report MATCHES "${EXPECT}")
    message(FATAL_ERROR "expected to find: ${EXPECT}; found another error")
endif()
file(GLOB trails "${WORK_DIR}/*.trail")
if(trails STREQUAL "")
    message(FATAL_ERROR "the verifier wrote no trail")
endif()
run(replay "${SPIN}" -t -p -g -l ${spin_flags} "${model}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "spin could not replay the trail:\n${out}")
endif()
string(LENGTH "${out}" length)
if(length GREATER 6000)
    math(EXPR from "${length} - 6000")
    string(SUBSTRING "${out}" ${from} -1 out)
    set(out "...\n${out}")
endif()
message("The end of the counterexample (all of it: ${WORK_DIR}/replay.log):"
        "\n${out}")
message(STATUS "found as expected (${EXPECT}): ${figures}")
