// A program that takes paintshop_lab's signals as paintshop_lab does and
// serves a run that hangs for ever, for the test that a signal leaves no
// process behind.
//
// Usage: serving SIMULATOR HANGS
#include "server.hpp"
#include "signals.hpp"

#include <string>

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    paintshop::lab::take_signals([] { return std::string("a served run"); });
    paintshop::lab::Server server(argv[1], argv[2], {"loop"});
    server.schedule({"PAINTSHOP_SIM_WATCHDOG=0"}, 0);
    return 1;
}
