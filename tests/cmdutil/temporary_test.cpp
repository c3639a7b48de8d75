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

using FileTest = TmpdirTest;

// The file is in the folder, under the prefix, empty, private, and not
// the same as the next one's.
TEST_F(FileTest, IsEmptyPrivateAndOwn) {
    char folder[] = "/tmp/paintshop-temporary-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    set_tmpdir(folder);
    std::optional<std::string> one = temporary_file("run");
    std::optional<std::string> two = temporary_file("run");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->rfind(std::string(folder) + "/run-", 0), 0u) << *one;
    EXPECT_EQ(one->size(), std::string(folder).size() + 11) << *one;
    EXPECT_NE(*one, *two);
    struct stat st;
    ASSERT_EQ(stat(one->c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::remove(one->c_str());
    std::remove(two->c_str());
    rmdir(folder);
}

// The same for a directory: in the folder, under the prefix, empty,
// private, and not the same as the next one's.
TEST_F(FileTest, DirectoryIsEmptyPrivateAndOwn) {
    char folder[] = "/tmp/paintshop-temporary-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    set_tmpdir(folder);
    std::optional<std::string> one = temporary_directory("runs");
    std::optional<std::string> two = temporary_directory("runs");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->rfind(std::string(folder) + "/runs-", 0), 0u) << *one;
    EXPECT_EQ(one->size(), std::string(folder).size() + 12) << *one;
    EXPECT_NE(*one, *two);
    struct stat st;
    ASSERT_EQ(stat(one->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Empty: a directory with anything in it cannot be removed.
    EXPECT_EQ(rmdir(one->c_str()), 0);
    rmdir(two->c_str());
    rmdir(folder);
}

// A folder that is not there gives no file and no directory, and errno
// says why.
TEST_F(FileTest, InAMissingFolderIsNone) {
    set_tmpdir("/nonexistent/paintshop-temporary-test");
    errno = 0;
    EXPECT_EQ(temporary_file("run"), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(temporary_directory("runs"), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
} // namespace paintshop::cmdutil
