# The exploration of paintshop_parity, and the faults put into copies of it
# on purpose that the exploration must find. Included by tests/explore, in
# whose directory scope it runs.
add_executable(paintshop_parity_explore
    ${CMAKE_CURRENT_LIST_DIR}/explore_test.cpp)
target_link_libraries(paintshop_parity_explore PRIVATE
    paintshop_parity_scenarios GTest::gtest_main)
paintshop_explore(parity paintshop_parity_explore)

set(parity_source ${PROJECT_SOURCE_DIR}/paintshop_parity/farbanje.cpp)
# A wait that does not test its condition again: a spurious wake-up, or a
# part that comes to the worker first, puts two parts at one worker.
paintshop_fault(parity_busy_if parity ${parity_source}
    "while (*busy != 0)" "if (*busy != 0)" paintshop_parity_explore)
# The worker given up wakes nobody: a part waits beside a free worker.
paintshop_fault(parity_no_worker_signal parity ${parity_source}
    "pthread_cond_signal(cond);" "" paintshop_parity_explore)
# Ranges narrowed at one end: every value drawn still lies in the range, so
# only the scripted draws, whose values are pinned, tell them apart.
paintshop_fault(parity_delay_low parity ${parity_source}
    "draw(1, 10)" "draw(2, 10)" paintshop_parity_explore)
paintshop_fault(parity_painting_high parity ${parity_source}
    "int painting_time = draw(1, 3);" "int painting_time = draw(1, 2);"
    paintshop_parity_explore)

# Under the accelerated clock the exploration skips itself, and so do the
# faults; they must show as skipped, not as found.
set_tests_properties(explore.parity fault.parity_busy_if
    fault.parity_no_worker_signal fault.parity_delay_low
    fault.parity_painting_high PROPERTIES
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
