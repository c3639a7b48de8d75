/*
 * Makes device nodes in throwaway folders and drains FIFOs on a background thread. A node counts
 * as made only once it has been opened for writing; a failed attempt removes what it made and
 * leaves its reason. A reader's thread alone appends to the text until it is joined, and only then
 * is the text handed out.
 */
#include "file_kinds.hpp"

#include "cmdutil/temporary.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace paintshop {

DeviceNode::DeviceNode(const std::string &name, unsigned major,
                       unsigned minor) {
    std::error_code ignored;
    std::string here = std::filesystem::current_path(ignored).string();
    for (const std::string &parent : {cmdutil::temporary_folder(), here})
        if (!parent.empty() && make_in(parent, name, major, minor))
            return;
}

bool DeviceNode::make_in(const std::string &parent, const std::string &name,
                         unsigned major, unsigned minor) {
    std::string folder = parent + "/paintshop_device-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        why_ =
            "cannot make a folder in " + parent + ": " + std::strerror(errno);
        return false;
    }
    std::string path = folder + "/" + name;
    const char *failed = nullptr;
    // The trial open matters because a nodev mount can let mknod succeed and still refuse to open
    // the node.
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0)
        failed = "mknod";
    else if (int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0)
        close(fd);
    else
        failed = "open";
    if (failed != nullptr) {
        // Taken before the clean-up, whose own calls may overwrite errno.
        why_ = std::string(failed) + " " + path + ": " + std::strerror(errno);
        unlink(path.c_str());
        rmdir(folder.c_str());
        return false;
    }
    folder_ = folder;
    path_ = path;
    // The first parent may have failed and left its reason here.
    why_.clear();
    return true;
}

DeviceNode::~DeviceNode() {
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

FifoReader::FifoReader(const std::string &path) {
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    thread_ = std::thread([this] {
        char buf[4096];
        for (;;) {
            // Until there is something to read, or every writer has
            // gone, poll waits; then read gives the bytes or the end.
            pollfd p{fd_, POLLIN, 0};
            // An interrupted poll falls through to read, which cannot block: it gives EAGAIN and
            // the loop polls again.
            if (poll(&p, 1, -1) < 0 && errno != EINTR)
                return;
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0)
                text_.append(buf, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return;
        }
    });
}

std::string FifoReader::text() {
    if (!thread_.joinable())
        return text_;
    // A writer that comes and goes, opened through the reading end itself,
    // which leads to the FIFO even where its name no longer does.
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // Closing this writer wakes a poll that no writer ever ended; while another writer is still
    // open, the thread reads on.
    int writer = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
        close(writer);
    thread_.join();
    return text_;
}

FifoReader::~FifoReader() {
    // Joins the thread before its descriptor is closed; destroying a joinable std::thread would
    // terminate the process.
    text();
    if (fd_ >= 0)
        close(fd_);
}

} // namespace paintshop
