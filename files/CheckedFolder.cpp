/*
 * Holds a folder's descriptor in m_fd and reaches its entries relative to it, so renaming the path
 * later does not lead elsewhere. Open or OpenChild must succeed first: with m_fd at -1, List gives
 * nothing and the file operations give BadName. Reads pass through OpenChecked, then Read, which
 * asks its caller for a buffer and fills it. Writes fill a temporary file and only then give it
 * the wanted name.
 */
#include "files/CheckedFolder.h"

#include "files/FileError.h"
#include "files/detail/Descriptors.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace files::detail;

namespace {

// Makes every missing folder of path, mode 0700; existing ones are left as they are.
std::error_code MakeFolders(const std::string& path)
{
    // Each turn makes a longer prefix: for "/a/b/c" that is "/a", "/a/b", then the whole path,
    // where pos is npos. Starting at 1 skips the leading slash.
    for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return OpenFailure(errno, AT_FDCWD, part.c_str());
        if (pos == std::string::npos)
            return {};
    }
}

// Keeps fd when it is a folder of ours others may not change; closes it otherwise.
std::error_code Adopt(int fd, int& into)
{
    // Takes over fd either way. into is written only on success, so after a refusal the caller's
    // m_fd stays at the -1 its Close left.
    if (const std::error_code error = CheckFolder(fd)) {
        ::close(fd);
        return error;
    }
    into = fd;
    return {};
}

// Reads until count bytes are in or the file ends.
std::error_code ReadAll(int fd, unsigned char* out, std::size_t count, std::size_t& size)
{
    size = 0;
    // One read may return less than asked. A file checked at 10 bytes and then cut to 6 gives 6,
    // then 0, and ends as a success with size 6; bytes added beyond count are not read.
    while (size < count) {
        const ssize_t got = ::read(fd, out + size, count - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ErrnoCode(errno);
        if (got == 0)
            break; // shortened meanwhile: what was there is all there is
        size += static_cast<std::size_t>(got);
    }
    return {};
}

} // namespace

CheckedFolder::~CheckedFolder()
{
    Close();
}

// The source is left at -1, so its destructor does not close the descriptor that moved here.
CheckedFolder::CheckedFolder(CheckedFolder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CheckedFolder& CheckedFolder::operator=(CheckedFolder&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void CheckedFolder::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::error_code CheckedFolder::Open(const std::string& path, bool create)
{
    Close();
    // An embedded NUL would cut the path short in the system calls, which would then open another
    // folder than the string names.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return FileError::BadName;
    if (create) {
        if (const std::error_code error = MakeFolders(path))
            return error;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return OpenFailure(errno, AT_FDCWD, path.c_str());
    return Adopt(fd, m_fd);
}

std::error_code CheckedFolder::OpenChild(const CheckedFolder& parent, const std::string& name, bool create)
{
    // Closing first means that a failure leaves no folder open, and that an object passed as its
    // own parent ends in BadName.
    Close();
    if (!parent.IsOpen() || !IsPlainName(name))
        return FileError::BadName;
    if (create && ::mkdirat(parent.m_fd, name.c_str(), 0700) != 0 && errno != EEXIST)
        return OpenFailure(errno, parent.m_fd, name.c_str());
    const int fd = ::openat(parent.m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return OpenFailure(errno, parent.m_fd, name.c_str());
    return Adopt(fd, m_fd);
}

// An empty list may also mean that no folder is open or that the listing could not be opened.
// Unlike a dup of m_fd, a newly opened descriptor has its own read position, so each call starts
// at the first entry.
std::vector<CheckedFolder::Entry> CheckedFolder::List() const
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
        // For a file of mode 0640, & 077 leaves 040: not private. For a folder of mode 0755, & 022
        // leaves 0: private. Anything else keeps Kind::Other and private_ false.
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

int CheckedFolder::OpenChecked(const std::string& name, const FileLimits& limits, std::size_t& size,
                               std::error_code& error) const
{
    size = 0;
    if (m_fd < 0 || !IsPlainName(name)) {
        error = FileError::BadName;
        return -1;
    }
    // Non-blocking, so that a pipe in the file's place cannot hang the reader.
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = OpenFailure(errno, m_fd, name.c_str());
        return -1;
    }
    // Checking the descriptor, not the name, ensures that the file checked is the file read, even
    // if the name changes hands in between. The caller must close the descriptor returned on
    // success.
    error = files::detail::CheckFile(fd, limits, &size);
    if (error) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the file into what room(size) gives for the size it had when checked.
template <class Room>
std::error_code CheckedFolder::Read(const std::string& name, const FileLimits& limits, Room room,
                                    std::size_t& size) const
{
    size = 0;
    std::size_t expected = 0;
    std::error_code error;
    const int fd = OpenChecked(name, limits, expected, error);
    if (fd < 0)
        return error;
    // room runs only once the check has passed, so expected is at most limits.maxSize and a
    // refused file costs no buffer.
    error = ReadAll(fd, room(expected), expected, size);
    ::close(fd);
    if (error)
        size = 0;
    return error;
}

std::error_code CheckedFolder::CheckFile(const std::string& name, const FileLimits& limits, std::size_t* size) const
{
    std::size_t found = 0;
    std::error_code error;
    const int fd = OpenChecked(name, limits, found, error);
    if (size)
        *size = found;
    if (fd >= 0)
        ::close(fd);
    return error;
}

std::error_code CheckedFolder::ReadFile(const std::string& name, const FileLimits& limits, std::string& bytes) const
{
    std::size_t size = 0;
    const std::error_code error = Read(name, limits, [&](std::size_t expected) {
        bytes.assign(expected, '\0');
        return reinterpret_cast<unsigned char*>(bytes.data());
    }, size);
    // After a failure size is 0, so this empties bytes whatever they held before; after a
    // shortened read it cuts off the unused zeros.
    bytes.resize(size);
    return error;
}

std::error_code CheckedFolder::ReadFile(const std::string& name, const FileLimits& limits,
                                        std::vector<std::uint8_t>& bytes) const
{
    std::size_t size = 0;
    const std::error_code error = Read(name, limits, [&](std::size_t expected) {
        bytes.assign(expected, 0);
        return bytes.data();
    }, size);
    bytes.resize(size);
    return error;
}

std::error_code CheckedFolder::ReadFile(const std::string& name, const FileLimits& limits, unsigned char* out,
                                        std::size_t& size) const
{
    return Read(name, limits, [out](std::size_t) { return out; }, size);
}

std::error_code CheckedFolder::WriteFile(const std::string& name, const void* bytes, std::size_t size,
                                         bool replace) const
{
    if (m_fd < 0 || !IsPlainName(name))
        return FileError::BadName;
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // For the name "a" this may give "a.tmp123456". If that exists, O_EXCL makes the open fail
        // with EEXIST and another number is tried, up to 100 times.
        temp = name + ".tmp" + std::to_string(random() % 1000000000u);
        fd = ::openat(m_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return OpenFailure(errno, m_fd, temp.c_str());
    }
    if (fd < 0)
        return ErrnoCode(EEXIST);
    std::error_code error = WriteAll(fd, bytes, size);
    // Flushed before the file gets its name: otherwise a crash could leave the name on content
    // that never reached the disk.
    if (!error && ::fsync(fd) != 0)
        error = ErrnoCode(errno);
    if (::close(fd) != 0 && !error)
        error = ErrnoCode(errno);
    if (!error) {
        // A link fails when the name exists: the first file made there stays.
        const int done = replace ? ::renameat(m_fd, temp.c_str(), m_fd, name.c_str())
                                 : ::linkat(m_fd, temp.c_str(), m_fd, name.c_str(), 0);
        if (done != 0)
            error = errno == EISDIR ? std::error_code(FileError::WrongKind) : ErrnoCode(errno);
    }
    // A successful rename has used up the temporary name. After a link the file still has both
    // names, and after an error the temporary file is left over, so both cases remove it.
    if (error || !replace)
        ::unlinkat(m_fd, temp.c_str(), 0);
    if (!error)
        (void)::fsync(m_fd);
    return error;
}

std::error_code CheckedFolder::RemoveFile(const std::string& name) const
{
    if (m_fd < 0 || !IsPlainName(name))
        return FileError::BadName;
    // Without AT_REMOVEDIR a folder is refused, with EISDIR on Linux and EPERM under POSIX; both
    // become WrongKind.
    if (::unlinkat(m_fd, name.c_str(), 0) != 0)
        return errno == EISDIR || errno == EPERM ? std::error_code(FileError::WrongKind)
                                                 : OpenFailure(errno, m_fd, name.c_str());
    return {};
}

std::error_code CheckedFolder::Sync() const
{
    if (m_fd < 0)
        return FileError::BadName;
    return ::fsync(m_fd) == 0 ? std::error_code() : ErrnoCode(errno);
}
