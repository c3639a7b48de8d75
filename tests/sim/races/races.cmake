# The race detector's fixtures (tests/sim/races), built as a user builds a
# program whose accesses the runtime sees, and their tests (race_test.cpp),
# which join the simulation runtime's test executable. Included by
# tests/sim at its end. Not beside the project's own sanitizers, whose
# flags the compiler would take with those of the instrumentation.
function(race_fixtures directory)
    # sim_fixture adds each fixture to these, here this function's own.
    set(fixture_definitions)
    set(fixture_targets)
    foreach(fixture counter dryer message claim)
        sim_fixture(${fixture} ${directory}/${fixture}.c)
    endforeach()
    # The dryer done right: the count tested under its lock.
    sim_fixture(dryer_locked ${directory}/dryer.c)
    target_compile_definitions(paintshop_sim_fixture_dryer_locked PRIVATE
        LOCKED)
    foreach(target ${fixture_targets})
        paintshop_instrument(${target})
    endforeach()
    target_sources(paintshop_sim_test PRIVATE race_test.cpp)
    target_compile_definitions(paintshop_sim_test PRIVATE
        ${fixture_definitions} RACES_SOURCE_DIR="${directory}")
    add_dependencies(paintshop_sim_test ${fixture_targets})
endfunction()

if(NOT PAINTSHOP_SANITIZE)
    race_fixtures(${CMAKE_CURRENT_LIST_DIR})
endif()
