// The installed shops, from /usr/bin, through the test bench on the
// accelerated clock: each terminating shop runs its first scenario to its
// end and must pass the judgement of its own tests.

#include "paintshop_fair/scenarios.hpp"
#include "paintshop_parity/scenarios.hpp"
#include "paintshop_random/scenarios.hpp"
#include "runner.hpp"

#include <gtest/gtest.h>

namespace paintshop {
namespace {

template <typename Scenario>
void run_installed(const std::vector<Scenario> &table, const char *program,
                   std::string (*judge)(const Scenario &, const Result &),
                   Options (*options_for)(const Scenario &)) {
    ASSERT_TRUE(accelerated()) << "the installed shops run on the real clock";
    const Scenario &s = table.front();
    Options o = options_for(s);
    o.program = program;
    Result run = paintshop::run(o);
    EXPECT_EQ(judge(s, run), "") << describe(run);
}

TEST(InstalledShop, Parity) {
    run_installed(parity::scenarios(), "/usr/bin/paintshop_parity",
                  parity::judge, parity::options_for);
}

TEST(InstalledShop, Random) {
    run_installed(random::scenarios(), "/usr/bin/paintshop_random",
                  random::judge, random::options_for);
}

TEST(InstalledShop, Fair) {
    run_installed(fair::scenarios, "/usr/bin/paintshop_fair", fair::judge,
                  fair::options_for);
}

} // namespace
} // namespace paintshop
