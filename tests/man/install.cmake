# Installs the build into a fresh prefix and checks that every program and
# its manual page are where a user looks for them:
# cmake -DBUILD=... -DPREFIX=... -DBINDIR=... -DMANDIR=... -P install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(program paintshop_parity paintshop_random paintshop_fair paintshop_endless
        paintshop_sim)
    foreach(file "${BINDIR}/${program}" "${MANDIR}/man1/${program}.1")
        if(NOT EXISTS "${PREFIX}/${file}")
            message(FATAL_ERROR "not installed: ${file}")
        endif()
    endforeach()
endforeach()
