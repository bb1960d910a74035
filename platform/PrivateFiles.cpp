/*
 * Creates missing directories with mode 0700 and a regular file with mode 0600, and finds a path's
 * parent by text alone.
 */
#include "platform/detail/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform_detail {

bool MakePrivateDirectories(const std::string& dir)
{
    if (dir.empty())
        return false;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // For "/a/b" the search from pos + 1 skips the leading slash and yields "/a", then "/a/b";
        // directories that exist keep their mode.
        pos = dir.find('/', pos + 1);
        const std::string part = dir.substr(0, pos);
        if (part.empty() || part == "/")
            continue;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EnsurePrivateFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // An existing file keeps its old mode through open, and the umask can narrow a new one's.
    if (ok && (info.st_mode & 07777) != 0600)
        ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

std::string ParentDirectory(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace platform_detail
