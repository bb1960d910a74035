/*
 * Turns failed calls into error codes and checks files and folders that are already open. The
 * checks use fstat on the descriptor, so their answer holds for the very object the caller goes on
 * to use, whatever happens to its name.
 */
#include "files/detail/Descriptors.h"

#include "files/CheckedFolder.h"
#include "files/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files::detail {

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::error_code ErrnoCode(int error)
{
    return {error, std::generic_category()};
}

// error comes in as a value because fstatat below may overwrite errno. That second look at the
// name only chooses the reason reported; if it fails too, the first error stands.
std::error_code OpenFailure(int error, int dirFd, const char* name)
{
    if (error == ELOOP)
        return FileError::SymbolicLink;
    if (error == ENOTDIR) {
        // O_NOFOLLOW with O_DIRECTORY may report a symbolic link this way.
        struct stat info {};
        if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            return S_ISLNK(info.st_mode) ? FileError::SymbolicLink : FileError::WrongKind;
    }
    return ErrnoCode(error);
}

std::error_code CheckFolder(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return ErrnoCode(errno);
    if (!S_ISDIR(info.st_mode))
        return FileError::WrongKind;
    if (info.st_uid != ::geteuid())
        return FileError::NotOurs;
    // Mode 0755 & 022 is 0 and passes; 0775 & 022 is 020, group write, and is refused.
    if ((info.st_mode & 022) != 0)
        return FileError::OthersMayWrite;
    return {};
}

std::error_code CheckFile(int fd, const FileLimits& limits, std::size_t* size)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return ErrnoCode(errno);
    if (!S_ISREG(info.st_mode))
        return FileError::WrongKind;
    if (info.st_uid != ::geteuid())
        return FileError::NotOurs;
    if (!limits.othersMayRead && (info.st_mode & 077) != 0)
        return FileError::OthersMayRead;
    // The limit itself still passes: with maxSize 4096, 4096 bytes are accepted and 4097 refused.
    if (static_cast<unsigned long long>(info.st_size) > limits.maxSize)
        return FileError::TooLarge;
    *size = static_cast<std::size_t>(info.st_size);
    return {};
}

std::error_code WriteAll(int fd, const void* bytes, std::size_t size)
{
    const auto* at = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, at + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno, so it is reported as EIO; carrying on could
        // loop forever.
        if (put <= 0)
            return ErrnoCode(put < 0 ? errno : EIO);
        done += static_cast<std::size_t>(put);
    }
    return {};
}

} // namespace files::detail
