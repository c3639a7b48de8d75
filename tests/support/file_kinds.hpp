// Files that are not regular files, for the tests of what a command writes
// into them: a device node of a test's own and a FIFO with its reader.
#pragma once

#include <string>
#include <thread>

namespace paintshop {

// A character device node made with mknod(2) in a folder of its own, such
// as the kernel's null device (1, 3) or its full device (1, 7), so that a
// test writes to a device without touching the machine's own /dev. The
// temporary folder comes first; where its file system takes no devices
// (mounted nodev), or mknod is refused there, a folder under the working
// directory, which ctest makes the test's folder in the build tree. Where
// neither serves, path() is empty and why() says why, for GTEST_SKIP.
class DeviceNode {
  public:
    DeviceNode(const std::string &name, unsigned major, unsigned minor);
    ~DeviceNode();
    DeviceNode(const DeviceNode &) = delete;
    DeviceNode &operator=(const DeviceNode &) = delete;
    const std::string &path() const {
        return path_;
    }
    const std::string &folder() const {
        return folder_;
    }
    const std::string &why() const {
        return why_;
    }

  private:
    bool make_in(const std::string &parent, const std::string &name,
                 unsigned major, unsigned minor);
    std::string folder_, path_, why_;
};

// The reading end of a FIFO, open from its construction, so that a writer
// opens it at once, and read to its end by a thread of its own, so that a
// writer of more than a pipe holds is not held up. Like any reader, it
// takes the first writer's close for the end. text() waits for that end;
// for a writer that never came, it opens and closes the FIFO itself.
class FifoReader {
  public:
    explicit FifoReader(const std::string &path);
    ~FifoReader();
    FifoReader(const FifoReader &) = delete;
    FifoReader &operator=(const FifoReader &) = delete;
    // Everything that arrived; call it once the writer is done.
    std::string text();

  private:
    int fd_ = -1;
    std::string text_;
    std::thread thread_;
};

} // namespace paintshop
