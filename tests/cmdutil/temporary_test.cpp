// Temporary files: the folder that $TMPDIR names, or /tmp, and a file of
// its own created there, empty and private, under the caller's prefix.
// Each case sets $TMPDIR (or unsets it) for the time of the case.
#include "cmdutil/temporary.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace paintshop::cmdutil {
namespace {

// $TMPDIR as a case has it, and as it was again after the case.
class TmpdirTest : public testing::Test {
  protected:
    void SetUp() override {
        if (const char *old = std::getenv("TMPDIR"))
            saved_ = old;
    }
    void TearDown() override {
        if (saved_)
            setenv("TMPDIR", saved_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    static void set_tmpdir(const char *value) {
        if (value != nullptr)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> saved_;
};

struct FolderCase {
    const char *name;
    const char *tmpdir; // nullptr: unset
    const char *folder;
};

void PrintTo(const FolderCase &c, std::ostream *os) {
    *os << c.name;
}

class FolderTest : public TmpdirTest,
                   public testing::WithParamInterface<FolderCase> {};

TEST_P(FolderTest, IsTmpdirOrTmp) {
    set_tmpdir(GetParam().tmpdir);
    EXPECT_EQ(temporary_folder(), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Temporary, FolderTest,
    testing::Values(FolderCase{"Unset", nullptr, "/tmp"},
                    FolderCase{"Empty", "", "/tmp"},
                    FolderCase{"Given", "/var/tmp", "/var/tmp"},
                    FolderCase{"Relative", "here", "here"}),
    [](const testing::TestParamInfo<FolderCase> &i) {
        return std::string(i.param.name);
    });

// A temporary file or directory, and what it must be.
struct MadeCase {
    const char *name;
    std::optional<std::string> (*make)(const std::string &prefix);
    bool directory;
    unsigned mode;
};

void PrintTo(const MadeCase &c, std::ostream *os) {
    *os << c.name;
}

class MadeTest : public TmpdirTest,
                 public testing::WithParamInterface<MadeCase> {};

// It is in the folder, under the prefix and six characters of its own,
// empty and private, and not the same as the next one.
TEST_P(MadeTest, IsEmptyPrivateAndOwn) {
    const MadeCase &c = GetParam();
    char folder[] = "/tmp/paintshop-temporary-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    set_tmpdir(folder);
    std::optional<std::string> one = c.make("run");
    std::optional<std::string> two = c.make("run");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->rfind(std::string(folder) + "/run-", 0), 0u) << *one;
    EXPECT_EQ(one->size(), std::string(folder).size() + 11) << *one;
    EXPECT_NE(*one, *two);
    struct stat st;
    ASSERT_EQ(stat(one->c_str(), &st), 0);
    EXPECT_EQ(S_ISDIR(st.st_mode), c.directory);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    // Empty: a file of no bytes, a directory that can be removed.
    if (!c.directory) {
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
    }
    EXPECT_EQ(std::remove(one->c_str()), 0);
    std::remove(two->c_str());
    rmdir(folder);
}

// A folder that is not there gives none, and errno says why.
TEST_P(MadeTest, InAMissingFolderIsNone) {
    set_tmpdir("/nonexistent/paintshop-temporary-test");
    errno = 0;
    EXPECT_EQ(GetParam().make("run"), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
}

INSTANTIATE_TEST_SUITE_P(
    Temporary, MadeTest,
    testing::Values(MadeCase{"File", temporary_file, false, 0600},
                    MadeCase{"Directory", temporary_directory, true, 0700}),
    [](const testing::TestParamInfo<MadeCase> &i) {
        return std::string(i.param.name);
    });

} // namespace
} // namespace paintshop::cmdutil
