// Where the record goes: a device, a FIFO or a descriptor is written where
// it is and gets the whole record, and a record that cannot be opened or
// written is told once and ends the run with the runtime's status.
#include "driver.hpp"
#include "file_kinds.hpp"

#include "cmdutil/temporary.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace paintshop::sim {
namespace {

// The record of the stamps fixture as a regular file gets it.
const std::string &reference_record() {
    static const std::string record = simulate({}, FIXTURE_STAMPS).record;
    return record;
}

// What a case makes before the run, in a folder of its own.
struct Place {
    std::string folder =
        cmdutil::temporary_directory("paintshop_sim_test").value_or("");
    std::unique_ptr<DeviceNode> node;
    std::unique_ptr<FifoReader> reader;
    std::string skip; // why the case cannot be made here

    ~Place() {
        reader.reset();
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    std::string device(const char *name, unsigned major, unsigned minor) {
        node = std::make_unique<DeviceNode>(name, major, minor);
        if (node->path().empty())
            skip = "no device node can be made: " + node->why();
        return node->path();
    }
    std::string fifo() {
        std::string path = folder + "/fifo";
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        reader = std::make_unique<FifoReader>(path);
        return path;
    }
};

struct RecordCase {
    const char *name;
    std::function<std::string(Place &)> make; // returns the record's file
    // The runtime preloaded by hand, with the file in PAINTSHOP_SIM_RECORD,
    // rather than through paintshop_sim, which checks the file first.
    bool by_hand;
    int status;
    // Standard error exactly: "{node}" stands for the device's path,
    // "{record}" for the whole record.
    std::string err;
    bool reader_gets_record; // the FIFO's reader gets the whole record
};

void PrintTo(const RecordCase &c, std::ostream *os) {
    *os << c.name;
}

const RecordCase cases[] = {
    {"NullDevice", [](Place &p) { return p.device("null", 1, 3); }, false, 0,
     "", false},
    {"FullDeviceEndsTheRun", [](Place &p) { return p.device("full", 1, 7); },
     false, SIM_EXIT_RECORD,
     "paintshop_sim: cannot write the record {node}: No space left on "
     "device\n",
     false},
    {"FifoReaderGetsTheWholeRecord", [](Place &p) { return p.fifo(); }, false,
     0, "", true},
    {"PipeByDevFd", [](Place &) { return std::string("/dev/fd/2"); }, false, 0,
     "{record}", false},
    {"MissingFolderIsToldBeforeTheRun",
     [](Place &) { return std::string("/nonexistent/record"); }, false, 125,
     "paintshop_sim: cannot write the record /nonexistent/record: No such "
     "file or directory\n",
     false},
    {"MissingFolderByHandEndsTheRun",
     [](Place &) { return std::string("/nonexistent/record"); }, true,
     SIM_EXIT_RECORD,
     "paintshop_sim: cannot open the record /nonexistent/record: No such "
     "file or directory\n",
     false},
};

class RecordFile : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordFile, IsWrittenWhereItIsOrTold) {
    const RecordCase &c = GetParam();
    const std::string &record = reference_record();
    ASSERT_FALSE(record.empty());
    Place place;
    std::string file = c.make(place);
    if (!place.skip.empty())
        GTEST_SKIP() << place.skip;
    Outcome run =
        c.by_hand
            ? execute({FIXTURE_STAMPS},
                      {std::string("LD_PRELOAD=") + SIM_RUNTIME,
                       "PAINTSHOP_SIM_RECORD=" + file})
            : execute({SIM_COMMAND, "--record=" + file, "--", FIXTURE_STAMPS});
    EXPECT_TRUE(exited_with(run, c.status));
    std::string err = c.err;
    if (err == "{record}")
        err = record;
    if (size_t at = err.find("{node}"); at != std::string::npos)
        err.replace(at, 6, place.node->path());
    EXPECT_EQ(run.err, err);
    if (c.reader_gets_record) {
        EXPECT_EQ(place.reader->text(), record);
    }
    if (place.node) {
        struct stat st {};
        ASSERT_EQ(lstat(place.node->path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(Places, RecordFile, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::sim
