#include "files/LockFile.h"

#include "files/FileError.h"
#include "files/detail/Descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace files::detail;

namespace {

// A lock file holds nothing: anything bigger is not one.
constexpr FileLimits kLockLimits{4096, true};

} // namespace

std::error_code LockFile::TryLock(const CheckedFolder& folder, const std::string& name)
{
    Release();
    if (!folder.IsOpen() || !IsPlainName(name))
        return FileError::BadName;
    // Non-blocking, so that a pipe in its place cannot hang the start.
    const int fd =
        ::openat(folder.m_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return OpenFailure(errno, folder.m_fd, name.c_str());
    std::size_t size = 0;
    std::error_code error = CheckFile(fd, kLockLimits, &size);
    if (!error && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = ErrnoCode(errno);
    if (error) {
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return {};
}

void LockFile::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
