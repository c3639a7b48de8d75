# Installs the build into a fresh prefix and checks that every program and
# its manual page are where a user looks for them, and that the installed
# paintshop_sim and paintshop_lab run the installed shops:
# cmake -DBUILD=... -DPREFIX=... -DBINDIR=... -DMANDIR=... -P install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(program paintshop_parity paintshop_random paintshop_fair paintshop_endless
        paintshop_sim paintshop_lab)
    foreach(file "${BINDIR}/${program}" "${MANDIR}/man1/${program}.1.gz")
        if(NOT EXISTS "${PREFIX}/${file}")
            message(FATAL_ERROR "not installed: ${file}")
        endif()
    endforeach()
endforeach()

# The installed paintshop_sim must find the installed runtime, which lies
# off the library path, and run an installed shop in simulation to its end.
execute_process(
    COMMAND "${PREFIX}/${BINDIR}/paintshop_sim" --seed=1 --
            "${PREFIX}/${BINDIR}/paintshop_random"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\n" line_ends "${out}")
list(LENGTH line_ends lines)
if(NOT status EQUAL 0 OR NOT lines EQUAL 25 OR NOT err STREQUAL "")
    message(FATAL_ERROR "installed paintshop_sim: status ${status}, "
                        "${lines} lines, standard error: ${err}")
endif()

# The installed paintshop_lab must find the installed paintshop_sim and
# shops beside itself, with nothing of the build tree at hand.
foreach(shop parity random fair endless)
    execute_process(
        COMMAND "${PREFIX}/${BINDIR}/paintshop_lab" run ${shop} --seed=1
                --svg=${PREFIX}/${shop}.svg
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT EXISTS "${PREFIX}/${shop}.svg" OR
       NOT err STREQUAL "paintshop_lab: paintshop_${shop}: every rule holds\n")
        message(FATAL_ERROR "installed paintshop_lab run ${shop}: status "
                            "${status}, standard error: ${err}")
    endif()
endforeach()
