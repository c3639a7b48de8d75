// Programs built as a user builds them, by the compilers that built the
// project and the commands that the manual page gives: compiled with
// -fsanitize=thread and linked with $(paintshop_sim --link-flags), such a
// program runs as it always did, alone and under paintshop_sim; linked
// against ThreadSanitizer's own runtime instead, it is refused by name.
#include "driver.hpp"

#include "cmdutil/command_line.hpp"
#include "cmdutil/temporary.hpp"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#ifndef C_COMPILER
#error "C_COMPILER must name the C compiler"
#endif
#ifndef CXX_COMPILER
#error "CXX_COMPILER must name the C++ compiler"
#endif
#ifndef CLANG
#error "CLANG must name clang, or be empty without it"
#endif
#ifndef COUNTING_C
#error "COUNTING_C must name the C program's source"
#endif
#ifndef COUNTING_CXX
#error "COUNTING_CXX must name the C++ program's source"
#endif
#if !defined(SHARED_TSAN) || !defined(STATIC_TSAN)
#error                                                                         \
    "SHARED_TSAN and STATIC_TSAN must give the C compiler's flags that link ThreadSanitizer's runtime, shared and static"
#endif
#ifndef ACCESS_LIBRARY
#error "ACCESS_LIBRARY must name the access library"
#endif
#ifndef LAST_THREAD_C
#error "LAST_THREAD_C must name the source of a program that ends last"
#endif
#ifndef PAINTSHOP_PRELOAD
#error "PAINTSHOP_PRELOAD must name the tests' preload library"
#endif

namespace paintshop::sim {
namespace {

// A word as the shell reads it, quoted where it must be.
std::string shell_word(const std::string &word) {
    return cmdutil::quoted(word);
}

// A directory of the test's own, removed with what was built in it.
class Workshop {
  public:
    Workshop() {
        std::optional<std::string> made =
            cmdutil::temporary_directory("paintshop-link-test");
        if (!made)
            throw std::runtime_error("cannot make a temporary directory");
        dir_ = *made;
    }
    ~Workshop() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Workshop(const Workshop &) = delete;
    Workshop &operator=(const Workshop &) = delete;

    std::string path(const std::string &name) const {
        return dir_ + "/" + name;
    }

  private:
    std::string dir_;
};

// A command line as the shell reads it.
Outcome shell(const std::string &line) {
    return execute({"/bin/sh", "-c", line});
}

// The flags that paintshop_sim gives, as $(...) takes them.
const std::string link_flags =
    "$(" + shell_word(SIM_COMMAND) + " --link-flags)";

struct Language {
    const char *name;
    const char *compiler;
    const char *source;
    const char *standard;
};

void PrintTo(const Language &l, std::ostream *os) {
    *os << l.name;
}

const Language languages[] = {
    {"C", C_COMPILER, COUNTING_C, "-std=c11"},
    {"Cxx", CXX_COMPILER, COUNTING_CXX, "-std=c++17"},
};

// Compiles the language's program with these flags and links it with
// those into the workshop's file named name; the compiler's complaint, or
// empty.
std::string build(const Workshop &w, const Language &l,
                  const std::string &compile, const std::string &link,
                  const std::string &name) {
    std::string object = w.path(name + ".o"), program = w.path(name);
    Outcome made =
        shell(shell_word(l.compiler) + " " + l.standard +
              " -Wall -Wextra -Wpedantic -Werror " + compile + " -c " +
              shell_word(l.source) + " -o " + shell_word(object) + " && " +
              shell_word(l.compiler) + " " + shell_word(object) + " -o " +
              shell_word(program) + " -pthread " + link);
    return made.exited && made.status == 0 ? "" : describe(made);
}

class LinkFlags : public testing::TestWithParam<Language> {};

// The program prints what it prints and ends as it ends when it is built
// without -fsanitize=thread: alone, where the access library's calls do
// only what the accesses do, and under paintshop_sim, where the runtime
// takes them.
TEST_P(LinkFlags, LinkAProgramThatRunsAsAlwaysAloneAndInSimulation) {
    const Language &l = GetParam();
    Workshop w;
    ASSERT_EQ(build(w, l, "", "", "plain"), "");
    ASSERT_EQ(build(w, l, "-fsanitize=thread -g", link_flags, "shown"), "");
    Outcome plain = execute({w.path("plain"), "3"});
    ASSERT_TRUE(exited_with(plain, 3));
    ASSERT_EQ(plain.out, "locked 100, atomic 100, own 50 and 50\n");
    Outcome alone = execute({w.path("shown"), "3"});
    EXPECT_TRUE(exited_with(alone, 3));
    EXPECT_EQ(alone.out, plain.out);
    EXPECT_EQ(alone.err, "");
    for (const char *seed : {"--seed=1", "--seed=2"}) {
        Outcome simulated = simulate({seed}, w.path("shown"), {"3"});
        EXPECT_TRUE(exited_with(simulated, 3)) << seed;
        EXPECT_EQ(simulated.out, plain.out) << seed;
        EXPECT_EQ(simulated.err, "") << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LinkFlags, testing::ValuesIn(languages),
                         [](const auto &info) { return info.param.name; });

// The flags are one line, for $(...): the access library's directory in
// the build tree, where paintshop_sim is, for the linker to search and the
// loader to find it in, and the library.
TEST(LinkFlagsLine, NamesTheAccessLibraryBesidePaintshopSim) {
    Outcome run = execute({SIM_COMMAND, "--link-flags"});
    ASSERT_TRUE(exited_with(run, 0)) << describe(run);
    EXPECT_EQ(run.err, "");
    char real[PATH_MAX];
    ASSERT_NE(realpath(SIM_COMMAND, real), nullptr);
    std::string dir = std::filesystem::path(real).parent_path();
    EXPECT_EQ(run.out,
              "-L" + dir + " -Wl,-rpath," + dir + " -lpaintshop_access\n");
}

// A directory whose name the flags cannot carry through the shell's
// $(...), -Wl, or the run path, by a character in it.
struct Unfit {
    const char *name;
    const char *dir; // in the workshop, with paintshop_sim and the library
    const char *why; // as the refusal gives it
};

void PrintTo(const Unfit &u, std::ostream *os) {
    *os << u.name;
}

const Unfit unfit[] = {
    {"Blank", "my tools", "a blank, at which the shell splits the flags"},
    {"Pattern", "tools*", "a '*', which the shell expands as a pattern"},
    {"Comma", "tools,new", "a comma, at which -Wl, splits the linker's words"},
    {"Colon", "tools:new", "a colon, at which the run path splits"},
    {"Dollar", "$ORIGIN", "a '$', which the loader expands in a run path"},
};

class UnfitDirectory : public testing::TestWithParam<Unfit> {};

// paintshop_sim beside the access library in such a directory says so in
// one line, instead of flags that would link against another directory
// or none.
TEST_P(UnfitDirectory, IsRefusedByWhatIsInItsName) {
    const Unfit &u = GetParam();
    Workshop w;
    std::filesystem::path dir = w.path(u.dir);
    std::filesystem::create_directory(dir);
    std::filesystem::path sim = dir / "paintshop_sim";
    std::filesystem::copy_file(SIM_COMMAND, sim);
    std::filesystem::copy_file(ACCESS_LIBRARY, dir / "libpaintshop_access.so");
    Outcome run = execute({sim, "--link-flags"});
    ASSERT_TRUE(exited_with(run, 125));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "paintshop_sim: --link-flags: the access library's "
                       "directory " +
                           dir.string() + " has " + u.why + "\n");
}

INSTANTIATE_TEST_SUITE_P(Characters, UnfitDirectory, testing::ValuesIn(unfit),
                         [](const auto &info) { return info.param.name; });

// Without the access library beside it or where an install puts it,
// paintshop_sim says which library it cannot find.
TEST(LinkFlagsLine, NeedsTheAccessLibrary) {
    Workshop w;
    std::string sim = w.path("paintshop_sim");
    std::filesystem::copy_file(SIM_COMMAND, sim);
    Outcome run = execute({sim, "--link-flags"});
    ASSERT_TRUE(exited_with(run, 125));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "paintshop_sim: cannot find the access library "
                       "libpaintshop_access.so: No such file or directory\n");
}

// The tests' preload, which ends a program under ThreadSanitizer when its
// last thread ends (as the C library does, and the sanitizer's own thread
// would not let it), does not take the access library's entry point for
// the sanitizer's: the C library ends the program, once the last thread's
// specific data is destroyed.
TEST(TestsPreload, LeavesTheEndOfAProgramBuiltToShowItsAccessesAlone) {
    Workshop w;
    const Language l = {"C", C_COMPILER, LAST_THREAD_C, "-std=c11"};
    ASSERT_EQ(build(w, l, "-fsanitize=thread -g", link_flags, "last"), "");
    Outcome alone = execute({w.path("last")});
    ASSERT_TRUE(exited_with(alone, 0));
    ASSERT_EQ(alone.out, "destroyed\n");
    Outcome preloaded = execute(
        {w.path("last")}, {std::string("LD_PRELOAD=") + PAINTSHOP_PRELOAD});
    EXPECT_TRUE(exited_with(preloaded, 0));
    EXPECT_EQ(preloaded.out, alone.out);
}

// A program linked against ThreadSanitizer's runtime, which would take
// the calls that the runtime must take, as the shared library or its copy
// linked in (clang links it so by default).
struct Sanitized {
    const char *name;
    const char *compiler; // empty: not on this machine
    const char *link;     // the flags of its link
    bool strip;           // stripped of its symbol table after the link
    const char *runtime;  // as the refusal names it, a pattern
};

void PrintTo(const Sanitized &s, std::ostream *os) {
    *os << s.name;
}

// The shared runtime as GCC or Clang names it.
const char *const shared_runtime =
    "(libtsan\\.so\\.[0-9]+|libclang_rt\\.tsan-[^)]*\\.so)";

const Sanitized sanitized[] = {
    {"SharedRuntime", C_COMPILER, SHARED_TSAN, false, shared_runtime},
    {"StaticRuntime", C_COMPILER, STATIC_TSAN, false, "statically"},
    {"ClangsSharedRuntime", CLANG, "-fsanitize=thread -shared-libsan", false,
     shared_runtime},
    {"ClangsRuntime", CLANG, "-fsanitize=thread", false, "statically"},
    {"ClangsRuntimeStripped", CLANG, "-fsanitize=thread", true, "statically"},
};

class SanitizersRuntime : public testing::TestWithParam<Sanitized> {};

// One line that names the runtime and says what to link with instead,
// the status of a program that cannot be taken over, and nothing run.
TEST_P(SanitizersRuntime, IsRefusedByName) {
    const Sanitized &s = GetParam();
    if (std::string(s.compiler).empty())
        GTEST_SKIP() << "no clang on this machine";
    Workshop w;
    const Language l = {"C", s.compiler, COUNTING_C, "-std=c11"};
    if (std::string failed =
            build(w, l, "-fsanitize=thread -g", s.link, "shop");
        !failed.empty())
        GTEST_SKIP() << "the compiler cannot link " << s.link << ":\n"
                     << failed;
    if (s.strip) {
        Outcome stripped = shell("strip " + shell_word(w.path("shop")));
        ASSERT_TRUE(exited_with(stripped, 0));
    }
    std::string program = w.path("shop");
    Outcome run = execute({SIM_COMMAND, "--", program, "3"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_STATIC));
    EXPECT_EQ(run.out, "");
    std::string escaped = std::regex_replace(
        program, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    EXPECT_TRUE(std::regex_match(
        run.err, std::regex("paintshop_sim: cannot take over " + escaped +
                            ": linked against ThreadSanitizer's runtime \\(" +
                            s.runtime +
                            "\\), which takes the same calls; link it with "
                            "\\$\\(paintshop_sim --link-flags\\) instead of "
                            "-fsanitize=thread\n")))
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(Builds, SanitizersRuntime,
                         testing::ValuesIn(sanitized),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::sim
