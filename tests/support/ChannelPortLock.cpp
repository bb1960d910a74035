#include "tests/support/ChannelPortLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
int g_fd = -1;
int g_holders = 0;

// The lock file, refused unless it is a plain file of ours that only we may write.
int OpenLockFile()
{
    const std::string& path = ChannelPortLock::Path();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open the port lock " + path + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 022) != 0) {
        ::close(fd);
        throw std::runtime_error("the port lock " + path + " is not a private file of this user");
    }
    return fd;
}

} // namespace

const std::string& ChannelPortLock::Path()
{
    // Not under TMPDIR: every test on the machine's network must find the same
    // file. A process on a network of its own has a folder for it.
    static const std::string path = [] {
        const std::string name = "quorvane-test-port-" + std::to_string(kChannelPort) + ".lock";
        const char* ownNetwork = std::getenv(kOwnTestNetwork);
        return ownNetwork && *ownNetwork ? std::string(ownNetwork) + "/" + name : "/tmp/" + name;
    }();
    return path;
}

ChannelPortLock::ChannelPortLock()
{
    const std::lock_guard<std::mutex> guard(g_mutex);
    if (g_holders == 0) {
        const int fd = OpenLockFile();
        int result;
        do {
            result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot lock " + Path() + ": " + std::strerror(error));
        }
        g_fd = fd;
    }
    ++g_holders;
}

ChannelPortLock::~ChannelPortLock()
{
    const std::lock_guard<std::mutex> guard(g_mutex);
    if (--g_holders == 0) {
        ::close(g_fd); // releases the flock
        g_fd = -1;
    }
}
