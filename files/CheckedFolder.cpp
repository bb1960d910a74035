#include "platform/CacheFolder.h"

#include "platform/LastError.h"
#include "platform/detail/PrivateFiles.h"
#include "platform/detail/UserFolders.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Stands in for the user's local application data folder of Windows
// (%LOCALAPPDATA%), which only its user may reach: here $XDG_CACHE_HOME, or
// ~/.cache, where the folders are made 0700 and the files 0600, and anything
// that is not plainly ours is refused rather than repaired.

namespace {

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

CacheFolder::~CacheFolder()
{
    Close();
}

void CacheFolder::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::string CacheFolder::UserCachePath(const std::string& name)
{
    std::string base = platform::detail::XdgFolder("XDG_CACHE_HOME", "/.cache");
    if (base.empty() || !IsPlainName(name))
        return {};
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return (base == "/" ? "" : base) + "/" + name;
}

DWORD CacheFolder::Open(const std::string& path)
{
    Close();
    platform::detail::PrivateFolder folder;
    const DWORD code = folder.Open(path, true);
    if (code != ERROR_SUCCESS)
        return code;
    m_fd = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    return m_fd >= 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
}

DWORD CacheFolder::OpenChild(const CacheFolder& parent, const std::string& name, bool create)
{
    Close();
    if (!parent.IsOpen() || !IsPlainName(name))
        return ERROR_CANT_RESOLVE_FILENAME;
    if (create && ::mkdirat(parent.m_fd, name.c_str(), 0700) != 0 && errno != EEXIST)
        return platform::detail::OpenFailure(errno, parent.m_fd, name.c_str());
    const int fd = ::openat(parent.m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return platform::detail::OpenFailure(errno, parent.m_fd, name.c_str());
    const DWORD code = platform::detail::CheckPrivateFolder(fd);
    if (code != ERROR_SUCCESS) {
        ::close(fd);
        return code;
    }
    m_fd = fd;
    return ERROR_SUCCESS;
}

std::vector<CacheFolder::Entry> CacheFolder::List() const
{
    std::vector<Entry> entries;
    if (m_fd < 0)
        return entries;
    // The listing gets a descriptor of its own: closedir closes it.
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        Entry entry;
        entry.name = name;
        entry.ours = info.st_uid == ::geteuid();
        if (S_ISREG(info.st_mode)) {
            entry.kind = Entry::Kind::File;
            entry.private_ = (info.st_mode & 077) == 0;
        } else if (S_ISDIR(info.st_mode)) {
            entry.kind = Entry::Kind::Folder;
            entry.private_ = (info.st_mode & 022) == 0;
        }
        entry.size = static_cast<std::uint64_t>(info.st_size);
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

DWORD CacheFolder::RemoveFile(const std::string& name) const
{
    if (m_fd < 0 || !IsPlainName(name))
        return ERROR_CANT_RESOLVE_FILENAME;
    if (::unlinkat(m_fd, name.c_str(), 0) != 0)
        return errno == EISDIR ? ERROR_NOT_REGULAR_FILE : platform::detail::OpenFailure(errno, m_fd, name.c_str());
    return ERROR_SUCCESS;
}

DWORD CacheFolder::ReadFile(const std::string& name, std::size_t maxSize, std::vector<std::uint8_t>& bytes) const
{
    bytes.clear();
    if (m_fd < 0 || !IsPlainName(name))
        return ERROR_CANT_RESOLVE_FILENAME;
    // Non-blocking, so that a pipe in the file's place cannot hang the reader.
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return platform::detail::OpenFailure(errno, m_fd, name.c_str());
    struct stat info {};
    DWORD code = ERROR_SUCCESS;
    if (::fstat(fd, &info) != 0)
        code = ErrorFromErrno(errno);
    else if (!S_ISREG(info.st_mode))
        code = ERROR_NOT_REGULAR_FILE;
    else if (info.st_uid != ::geteuid())
        code = ERROR_NOT_OWNER_FILE;
    else if ((info.st_mode & 077) != 0)
        code = ERROR_FILE_NOT_PRIVATE;
    else if (static_cast<unsigned long long>(info.st_size) > maxSize)
        code = ERROR_FILE_TOO_LARGE;
    if (code == ERROR_SUCCESS) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                code = ErrorFromErrno(errno);
                break;
            }
            if (got == 0)
                break; // shortened meanwhile: what was there is all there is
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
    }
    ::close(fd);
    if (code != ERROR_SUCCESS)
        bytes.clear();
    return code;
}

DWORD CacheFileWriter::Create(const CacheFolder& folder, const std::string& name)
{
    Close();
    if (!folder.IsOpen() || !IsPlainName(name))
        return ERROR_CANT_RESOLVE_FILENAME;
    const int fd = ::openat(folder.m_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND,
                            0600);
    if (fd < 0)
        return errno == EEXIST ? ErrorFromErrno(EEXIST) : platform::detail::OpenFailure(errno, folder.m_fd, name.c_str());
    m_fd = fd;
    return ERROR_SUCCESS;
}

DWORD CacheFileWriter::Append(const void* bytes, std::size_t size)
{
    if (m_fd < 0)
        return ERROR_CANT_RESOLVE_FILENAME;
    const auto* at = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(m_fd, at + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return ErrorFromErrno(put < 0 ? errno : EIO);
        done += static_cast<std::size_t>(put);
    }
    return ERROR_SUCCESS;
}

void CacheFileWriter::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
