#include "platform/detail/PrivateFiles.h"

#include "platform/LastError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {

DWORD OpenFailure(int error, int dirFd, const char* name)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ELOOP:
        return ERROR_SYMBOLIC_LINK;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOTDIR: {
        // O_NOFOLLOW with O_DIRECTORY may report a symbolic link this way.
        struct stat info {};
        if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            return S_ISLNK(info.st_mode) ? ERROR_SYMBOLIC_LINK : ERROR_NOT_REGULAR_FILE;
        return ErrorFromErrno(error);
    }
    default:
        return ErrorFromErrno(error);
    }
}

DWORD CheckPrivateFolder(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return ErrorFromErrno(errno);
    if (!S_ISDIR(info.st_mode))
        return ERROR_NOT_REGULAR_FILE;
    if (info.st_uid != ::geteuid())
        return ERROR_NOT_OWNER_FILE;
    if ((info.st_mode & 022) != 0)
        return ERROR_FOLDER_NOT_PRIVATE;
    return ERROR_SUCCESS;
}

namespace {

DWORD CheckOpenFile(int fd, const FileLimits& limits)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return ErrorFromErrno(errno);
    if (!S_ISREG(info.st_mode))
        return ERROR_NOT_REGULAR_FILE;
    if (info.st_uid != ::geteuid())
        return ERROR_NOT_OWNER_FILE;
    if (!limits.othersMayRead && (info.st_mode & 077) != 0)
        return ERROR_FILE_NOT_PRIVATE;
    if (static_cast<unsigned long long>(info.st_size) > limits.maxSize)
        return ERROR_FILE_TOO_LARGE;
    return ERROR_SUCCESS;
}

int OpenInFolder(const PrivateFolder& folder, const std::string& name, DWORD& code)
{
    // Non-blocking, so a pipe put in the file's place cannot hang the reader.
    const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    code = fd < 0 ? OpenFailure(errno, folder.fd(), name.c_str()) : ERROR_SUCCESS;
    return fd;
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

PrivateFolder::~PrivateFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

DWORD PrivateFolder::Open(const std::string& dir, bool create)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (dir.empty() || dir[0] != '/')
        return ERROR_CANT_RESOLVE_FILENAME;
    if (create) {
        for (std::size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
            const std::string part = dir.substr(0, pos);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return OpenFailure(errno, AT_FDCWD, part.c_str());
            if (pos == std::string::npos)
                break;
        }
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return OpenFailure(errno, AT_FDCWD, dir.c_str());
    const DWORD code = CheckPrivateFolder(fd);
    if (code != ERROR_SUCCESS) {
        ::close(fd);
        return code;
    }
    m_fd = fd;
    return ERROR_SUCCESS;
}

DWORD CheckPrivateFile(const PrivateFolder& folder, const std::string& name, const FileLimits& limits)
{
    DWORD code = ERROR_SUCCESS;
    const int fd = OpenInFolder(folder, name, code);
    if (fd < 0)
        return code;
    code = CheckOpenFile(fd, limits);
    ::close(fd);
    return code;
}

DWORD ReadPrivateFile(const PrivateFolder& folder, const std::string& name, const FileLimits& limits,
                      unsigned char* out, std::size_t& size)
{
    size = 0;
    DWORD code = ERROR_SUCCESS;
    const int fd = OpenInFolder(folder, name, code);
    if (fd < 0)
        return code;
    code = CheckOpenFile(fd, limits);
    while (code == ERROR_SUCCESS) {
        // One byte of room more than allowed tells a file that grew while read.
        unsigned char extra = 0;
        unsigned char* into = size < limits.maxSize ? out + size : &extra;
        const std::size_t room = size < limits.maxSize ? limits.maxSize - size : 1;
        const ssize_t got = ::read(fd, into, room);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            code = ErrorFromErrno(errno);
        else if (got == 0)
            break;
        else if (into == &extra)
            code = ERROR_FILE_TOO_LARGE;
        else
            size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (code != ERROR_SUCCESS)
        size = 0;
    return code;
}

DWORD ReadPrivateFile(const PrivateFolder& folder, const std::string& name, const FileLimits& limits,
                      std::string& bytes)
{
    bytes.assign(limits.maxSize, '\0');
    std::size_t size = 0;
    const DWORD code = ReadPrivateFile(folder, name, limits, reinterpret_cast<unsigned char*>(bytes.data()), size);
    bytes.resize(size);
    return code;
}

DWORD WritePrivateFile(const PrivateFolder& folder, const std::string& name, const void* bytes, std::size_t size,
                       bool replace)
{
    if (!folder.IsOpen() || name.empty())
        return ERROR_CANT_RESOLVE_FILENAME;
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = name + ".tmp" + std::to_string(random() % 1000000000u);
        fd = ::openat(folder.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return OpenFailure(errno, folder.fd(), temp.c_str());
    }
    if (fd < 0)
        return ErrorFromErrno(EEXIST);
    DWORD code = ERROR_SUCCESS;
    if (!WriteAll(fd, static_cast<const unsigned char*>(bytes), size) || ::fsync(fd) != 0)
        code = ErrorFromErrno(errno ? errno : EIO);
    if (::close(fd) != 0 && code == ERROR_SUCCESS)
        code = ErrorFromErrno(errno);
    if (code == ERROR_SUCCESS) {
        // A link fails when the name exists: the first file made there stays.
        const int done = replace ? ::renameat(folder.fd(), temp.c_str(), folder.fd(), name.c_str())
                                 : ::linkat(folder.fd(), temp.c_str(), folder.fd(), name.c_str(), 0);
        if (done != 0)
            code = errno == EISDIR ? ERROR_NOT_REGULAR_FILE : ErrorFromErrno(errno);
    }
    if (code != ERROR_SUCCESS || !replace)
        ::unlinkat(folder.fd(), temp.c_str(), 0);
    if (code == ERROR_SUCCESS)
        (void)::fsync(folder.fd());
    return code;
}

std::string ParentDirectory(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

CString FromLocal(const std::string& path)
{
    return CString(QFile::decodeName(path.c_str()).toStdU16String());
}

} // namespace platform::detail
