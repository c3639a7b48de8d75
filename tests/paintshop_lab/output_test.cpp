// Where paintshop_lab's outputs go: a regular file is replaced whole or
// left as it was, through a link the link's file; a device, a FIFO or a
// descriptor is written where it is; one file for two outputs is refused,
// and a write that fails is told with the file's name.

#include "driver.hpp"
#include "file_kinds.hpp"
#include "lab.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace paintshop::lab {
namespace {

using sim::Outcome;

const std::string HOLDS = "paintshop_lab: paintshop_parity: every rule holds\n";
const std::string SEE = " (see paintshop_lab --help)\n";

// The parity shop's run as paintshop_lab gives it with --csv to a regular
// file: the table and the narrative, which every case must match.
struct Reference {
    std::string csv;
    std::string out;
};

const Reference &reference() {
    static const Reference r = [] {
        Folder dir;
        Outcome run = lab({"run", "parity", "--csv=" + dir / "t.csv"});
        EXPECT_TRUE(sim::exited_with(run, 0));
        return Reference{read_file(dir / "t.csv"), run.out};
    }();
    return r;
}

// What a case makes before the run: its files in a folder of its own, a
// device node or a FIFO's reader where it needs one.
struct Scene {
    Folder dir;
    std::unique_ptr<DeviceNode> node;
    std::unique_ptr<FifoReader> reader;
    std::string skip; // why the case cannot be made here
    int input = -1;   // paintshop_lab's standard input, when not /dev/null
    int held = -1;    // a file that the test holds open

    Scene() = default;
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    ~Scene() {
        for (int fd : {input, held})
            if (fd >= 0)
                close(fd);
    }

    std::string device(const char *name, unsigned major, unsigned minor) {
        node = std::make_unique<DeviceNode>(name, major, minor);
        if (node->path().empty())
            skip = "no device node can be made: " + node->why();
        return node->path();
    }
    std::string file(const std::string &name, const std::string &text) {
        FILE *f = std::fopen((dir / name).c_str(), "w");
        EXPECT_NE(f, nullptr) << dir / name;
        if (f != nullptr) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        return dir / name;
    }
    std::string link(const std::string &name, const std::string &to) {
        EXPECT_EQ(symlink(to.c_str(), (dir / name).c_str()), 0)
            << std::strerror(errno);
        return dir / name;
    }
    // A file that paintshop_lab gets open as its standard input, for
    // reading and writing, at the end of what it holds.
    std::string descriptor(const std::string &name, const std::string &text) {
        input = open(file(name, text).c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        EXPECT_GE(input, 0) << std::strerror(errno);
        return "/dev/fd/0";
    }
    // The test's own descriptor of a file, by its name in /proc, as
    // another process than paintshop_lab holds it.
    std::string held_by_test(const std::string &name, const std::string &text) {
        held = open(file(name, text).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(held, 0) << std::strerror(errno);
        return "/proc/" + std::to_string(getpid()) + "/fd/" +
               std::to_string(held);
    }
    std::string fifo(const std::string &name) {
        EXPECT_EQ(mkfifo((dir / name).c_str(), 0600), 0)
            << std::strerror(errno);
        reader = std::make_unique<FifoReader>(dir / name);
        return dir / name;
    }
    // The text with {dir} and {node} put in.
    std::string filled(std::string text) const {
        for (auto [key, value] :
             {std::pair<std::string, std::string>{"{dir}", dir.path()},
              {"{node}", node ? node->path() : ""}})
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        return text;
    }
};

struct OutputCase {
    const char *name;
    // Makes the case's files; returns paintshop_lab's arguments.
    std::function<std::vector<std::string>(Scene &)> make;
    int status;
    std::string err; // exactly, with {dir} and {node} filled in
    // What must hold of the files after the run.
    std::function<void(Scene &, const Outcome &)> check;
};

void PrintTo(const OutputCase &c, std::ostream *os) {
    *os << c.name;
}

std::vector<std::string> run_csv(const std::string &path) {
    return {"run", "parity", "--csv=" + path};
}

// A file's type, as lstat gives it; 0 when it is not there.
mode_t type_of(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

std::string link_of(const std::string &path) {
    char to[4096];
    ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
    return n < 0 ? "" : std::string(to, static_cast<size_t>(n));
}

// The device is still the device, and nothing was made beside it.
void still_device(Scene &s, unsigned minor) {
    struct stat st {};
    ASSERT_EQ(lstat(s.node->path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
    EXPECT_EQ(major(st.st_rdev), 1u);
    EXPECT_EQ(minor(st.st_rdev), minor);
    size_t entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(s.node->folder()))
        entries += e.exists() ? 1 : 0;
    EXPECT_EQ(entries, 1u) << "a temporary file beside the device";
}

// The descriptor holds the table, then the narrative follows it.
void table_then_narrative(Scene &, const Outcome &run) {
    const Reference &r = reference();
    EXPECT_EQ(run.out, r.csv + r.out);
}

const OutputCase cases[] = {
    {"RegularFileIsReplacedWholeWithItsMode",
     [](Scene &s) {
         std::string t = s.file("t.csv", "old\n");
         EXPECT_EQ(chmod(t.c_str(), 0640), 0);
         return run_csv(t);
     },
     0, HOLDS,
     [](Scene &s, const Outcome &) {
         EXPECT_EQ(read_file(s.dir / "t.csv"), reference().csv);
         struct stat st {};
         ASSERT_EQ(stat((s.dir / "t.csv").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 0777, 0640u);
         EXPECT_EQ(s.dir.listing(), "t.csv\n");
     }},
    {"MissingFileIsCreated",
     [](Scene &s) { return run_csv(s.dir / "new.csv"); }, 0, HOLDS,
     [](Scene &s, const Outcome &) {
         EXPECT_EQ(read_file(s.dir / "new.csv"), reference().csv);
         EXPECT_EQ(s.dir.listing(), "new.csv\n");
     }},
    {"SymlinkStaysALinkAndItsFileIsWritten",
     [](Scene &s) {
         s.file("t.csv", "old\n");
         return run_csv(s.link("link", "t.csv"));
     },
     0, HOLDS,
     [](Scene &s, const Outcome &) {
         EXPECT_EQ(type_of(s.dir / "link"), S_IFLNK);
         EXPECT_EQ(link_of(s.dir / "link"), "t.csv");
         EXPECT_EQ(read_file(s.dir / "t.csv"), reference().csv);
         EXPECT_EQ(s.dir.listing(), "link\nt.csv\n");
     }},
    {"DanglingSymlinkCreatesItsFile",
     [](Scene &s) { return run_csv(s.link("link", "new.csv")); }, 0, HOLDS,
     [](Scene &s, const Outcome &) {
         EXPECT_EQ(type_of(s.dir / "link"), S_IFLNK);
         EXPECT_EQ(read_file(s.dir / "new.csv"), reference().csv);
         EXPECT_EQ(s.dir.listing(), "link\nnew.csv\n");
     }},
    {"NullDeviceStaysADevice",
     [](Scene &s) { return run_csv(s.device("null", 1, 3)); }, 0, HOLDS,
     [](Scene &s, const Outcome &) { still_device(s, 3); }},
    {"FullDeviceIsAFailedWrite",
     [](Scene &s) { return run_csv(s.device("full", 1, 7)); }, 4,
     "paintshop_lab: cannot write {node}: No space left on device\n",
     [](Scene &s, const Outcome &run) {
         still_device(s, 7);
         EXPECT_EQ(run.out, "");
     }},
    {"SymlinkToFullDeviceIsAFailedWriteOfTheLink",
     [](Scene &s) {
         std::string full = s.device("full", 1, 7);
         return full.empty() ? run_csv(full) : run_csv(s.link("link", full));
     },
     4, "paintshop_lab: cannot write {dir}/link: No space left on device\n",
     [](Scene &s, const Outcome &) {
         still_device(s, 7);
         EXPECT_EQ(type_of(s.dir / "link"), S_IFLNK);
         EXPECT_EQ(s.dir.listing(), "link\n");
     }},
    {"FailedOutputLeavesTheOthersFileAsItWas",
     [](Scene &s) {
         return std::vector<std::string>{"run", "parity",
                                         "--trace=" + s.device("full", 1, 7),
                                         "--csv=" + s.file("t.csv", "old\n")};
     },
     4, "paintshop_lab: cannot write {node}: No space left on device\n",
     [](Scene &s, const Outcome &) {
         EXPECT_EQ(read_file(s.dir / "t.csv"), "old\n");
         EXPECT_EQ(s.dir.listing(), "t.csv\n");
     }},
    {"FifoReaderGetsTheWholeTable",
     [](Scene &s) { return run_csv(s.fifo("fifo")); }, 0, HOLDS,
     [](Scene &s, const Outcome &) {
         EXPECT_EQ(s.reader->text(), reference().csv);
         EXPECT_EQ(type_of(s.dir / "fifo"), S_IFIFO);
         EXPECT_EQ(s.dir.listing(), "fifo\n");
     }},
    {"PipeByDevFd", [](Scene &) { return run_csv("/dev/fd/1"); }, 0, HOLDS,
     table_then_narrative},
    {"PipeByProcSelfFd", [](Scene &) { return run_csv("/proc/self/fd/1"); }, 0,
     HOLDS, table_then_narrative},
    {"PipeByDevStdout", [](Scene &) { return run_csv("/dev/stdout"); }, 0,
     HOLDS, table_then_narrative},
    {"DescriptorOfARegularFileWrittenWhereItStands",
     [](Scene &s) { return run_csv(s.descriptor("t.csv", "head\n")); }, 0,
     HOLDS,
     [](Scene &s, const Outcome &) {
         EXPECT_EQ(read_file(s.dir / "t.csv"), "head\n" + reference().csv);
         EXPECT_EQ(s.dir.listing(), "t.csv\n");
     }},
    {"OtherProcessesDescriptorOfARegularFileIsWrittenFromItsStart",
     [](Scene &s) {
         return run_csv(s.held_by_test(
             "t.csv", std::string(reference().csv.size() + 100, 'x')));
     },
     0, HOLDS,
     [](Scene &s, const Outcome &) {
         EXPECT_EQ(read_file(s.dir / "t.csv"), reference().csv);
         EXPECT_EQ(s.dir.listing(), "t.csv\n");
     }},
    {"SamePathTwice",
     [](Scene &s) {
         return std::vector<std::string>{
             "run", "parity", "--svg=" + s.dir / "t", "--csv=" + s.dir / "t"};
     },
     2, "paintshop_lab: --csv {dir}/t: the same file as --svg {dir}/t" + SEE,
     [](Scene &s, const Outcome &) { EXPECT_EQ(s.dir.listing(), ""); }},
    {"NewNameSpelledTwoWays",
     [](Scene &s) {
         return std::vector<std::string>{"run", "parity",
                                         "--trace=" + s.dir / "t",
                                         "--csv=" + s.dir / "./t"};
     },
     2,
     "paintshop_lab: --csv {dir}/./t: the same file as --trace {dir}/t" + SEE,
     [](Scene &s, const Outcome &) { EXPECT_EQ(s.dir.listing(), ""); }},
    {"SymlinkAndItsFile",
     [](Scene &s) {
         std::string t = s.file("t.csv", "old\n");
         return std::vector<std::string>{
             "run", "parity", "--svg=" + s.link("link", "t.csv"), "--csv=" + t};
     },
     2,
     "paintshop_lab: --csv {dir}/t.csv: the same file as --svg {dir}/link" +
         SEE,
     [](Scene &s, const Outcome &) {
         EXPECT_EQ(read_file(s.dir / "t.csv"), "old\n");
         EXPECT_EQ(s.dir.listing(), "link\nt.csv\n");
     }},
    {"CompareSamePathTwice",
     [](Scene &s) {
         return std::vector<std::string>{"compare", "parity", "--runs=1",
                                         "--csv=" + s.dir / "t",
                                         "--svg=" + s.dir / "t"};
     },
     2, "paintshop_lab: --svg {dir}/t: the same file as --csv {dir}/t" + SEE,
     [](Scene &s, const Outcome &) { EXPECT_EQ(s.dir.listing(), ""); }},
    {"UnwritableFolder",
     [](Scene &s) {
         EXPECT_EQ(mkdir((s.dir / "locked").c_str(), 0500), 0);
         if (geteuid() == 0)
             s.skip = "root writes into any folder";
         return run_csv(s.dir / "locked/t.csv");
     },
     4, "paintshop_lab: cannot write {dir}/locked/t.csv: Permission denied\n",
     [](Scene &s, const Outcome &) { EXPECT_EQ(s.dir.listing(), "locked\n"); }},
};

class LabOutputFile : public testing::TestWithParam<OutputCase> {};

TEST_P(LabOutputFile, IsWrittenAsTheFileAsks) {
    const OutputCase &c = GetParam();
    reference();
    Scene scene;
    std::vector<std::string> args = c.make(scene);
    if (!scene.skip.empty())
        GTEST_SKIP() << scene.skip;
    Outcome run = lab(args, scene.input);
    EXPECT_TRUE(sim::exited_with(run, c.status));
    EXPECT_EQ(run.err, scene.filled(c.err));
    c.check(scene, run);
}

INSTANTIATE_TEST_SUITE_P(Places, LabOutputFile, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::lab
