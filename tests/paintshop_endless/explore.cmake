# The exploration of paintshop_endless, and the faults put into copies of
# the shop on purpose that it must find. Included by tests/explore, so
# paths of this directory come from CMAKE_CURRENT_LIST_DIR.
add_executable(paintshop_endless_explore
    ${CMAKE_CURRENT_LIST_DIR}/explore_test.cpp)
target_link_libraries(paintshop_endless_explore PRIVATE
    paintshop_endless_scenarios GTest::gtest_main)
paintshop_explore(endless paintshop_endless_explore)

set(endless_source ${PROJECT_SOURCE_DIR}/paintshop_endless/program.cpp)
# A part that is woken without a free worker, by a spurious wake-up or by a
# broadcast that another part has already answered, takes a third worker.
paintshop_fault(endless_worker_wait_if endless ${endless_source}
    "while (brojZauzetihRadnika == WORKERS)"
    "if (brojZauzetihRadnika == WORKERS)"
    paintshop_endless_explore)
# Parts that wait for the dryer sleep on beside the place given back.
paintshop_fault(endless_dryer_wakeup_missing endless ${endless_source}
    "pthread_cond_broadcast(&condCekajMestoUSusari);"
    "/* the dryer's waiters are not woken */"
    paintshop_endless_explore)
# No painting takes a single second.
paintshop_fault(endless_painting_time_from_2 endless ${endless_source}
    "draw(1, 11)" "draw(2, 11)"
    paintshop_endless_explore)
# No part needs five layers.
paintshop_fault(endless_layers_up_to_4 endless ${endless_source}
    "int layers = draw(1, 5);" "int layers = draw(1, 4);"
    paintshop_endless_explore)
