# The random shop's exploration, and the faults put in on purpose that it
# must find. Included by tests/explore, in whose directory scope it runs.
add_executable(paintshop_random_explore
    ${CMAKE_CURRENT_LIST_DIR}/explore_test.cpp)
target_link_libraries(paintshop_random_explore PRIVATE
    paintshop_random_scenarios GTest::gtest_main)
paintshop_explore(random paintshop_random_explore)

set(random_source ${PROJECT_SOURCE_DIR}/paintshop_random/farbanje.cpp)
# A part that wakes, spuriously or beside another woken part, and does not
# test the busy flag again paints beside the worker's current part.
paintshop_fault(random_worker_wait_once random ${random_source}
    "while (radnici_flag[worker] > 0)" "if (radnici_flag[worker] > 0)"
    paintshop_random_explore)
# A worker that does not wake the parts that wait for it leaves them asleep.
paintshop_fault(random_worker_never_wakes random ${random_source}
    "pthread_cond_broadcast(&radnici_cond[worker]);" ""
    paintshop_random_explore)
# The areas lose their low end, and the layers their high end.
paintshop_fault(random_area_narrowed random ${random_source}
    "int area = draw(5, 1);" "int area = draw(4, 2);"
    paintshop_random_explore)
paintshop_fault(random_layers_narrowed random ${random_source}
    "int layers = draw(3, 1);" "int layers = draw(2, 1);"
    paintshop_random_explore)

# On the accelerated clock the kernel schedules the threads, so the
# exploration skips itself, and the faults must show as skipped, not found.
set_tests_properties(explore.random fault.random_worker_wait_once
    fault.random_worker_never_wakes fault.random_area_narrowed
    fault.random_layers_narrowed PROPERTIES
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
