# The exploration of paintshop_fair, and the faults that it must find. This
# file runs in the scope of tests/explore.
add_executable(paintshop_fair_explore
    ${CMAKE_CURRENT_LIST_DIR}/explore_test.cpp)
target_link_libraries(paintshop_fair_explore PRIVATE
    paintshop_fair_scenarios GTest::gtest_main)
paintshop_explore(fair paintshop_fair_explore)

set(fair_source ${PROJECT_SOURCE_DIR}/paintshop_fair/farbanje.cpp)
# A wait that does not test its condition again enters on a spurious
# wake-up, over the capacity or ahead of an earlier-stamped part.
paintshop_fault(fair_worker_wait_once fair ${fair_source}
    "while (workers == WORKER_PLACES ||"
    "if (workers == WORKER_PLACES ||"
    paintshop_fair_explore)
# Without the wake-up on giving the dryer back, its waiters sleep for good.
paintshop_fault(fair_dryer_release_silent fair ${fair_source}
    "dryer--;\n        pthread_cond_broadcast(&dryerCond);"
    "dryer--;"
    paintshop_fair_explore)
# Arrival delays from 1 s: no part can arrive at once.
paintshop_fault(fair_delay_from_one fair ${fair_source}
    "draw(0, 14)" "draw(1, 14)" paintshop_fair_explore)
# Layer counts up to 4: no part can need 5.
paintshop_fault(fair_layers_to_four fair ${fair_source}
    "draw(1, 5)" "draw(1, 4)" paintshop_fair_explore)
# Without the admission broadcast, a later-stamped part that went back to
# waiting while an earlier one was admitted sleeps beside the place that is
# left: the stall.
paintshop_fault(fair_no_admission_broadcast fair ${fair_source}
    "if (workers < WORKER_PLACES)\n            pthread_cond_broadcast(&workersCond);"
    ""
    paintshop_fair_explore)
# Waking one waiter on giving a worker back may wake one that must let an
# earlier-stamped part go first, and that part sleeps on.
paintshop_fault(fair_worker_release_signals fair ${fair_source}
    "workers--;\n        pthread_cond_broadcast(&workersCond);"
    "workers--;\n        pthread_cond_signal(&workersCond);"
    paintshop_fair_explore)
