/*
 * Makes a new file through a checked folder's descriptor and keeps it open in m_fd, so that
 * appending no longer needs the folder. Create must succeed before Append, which otherwise gives
 * BadName; a further Create closes the earlier file first, even when it then fails itself.
 */
#include "files/AppendingFile.h"

#include "files/FileError.h"
#include "files/detail/Descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace files::detail;

std::error_code AppendingFile::Create(const CheckedFolder& folder, const std::string& name)
{
    Close();
    if (!folder.IsOpen() || !IsPlainName(name))
        return FileError::BadName;
    const int fd = ::openat(folder.m_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND,
                            0600);
    if (fd < 0)
        return errno == EEXIST ? ErrnoCode(EEXIST) : OpenFailure(errno, folder.m_fd, name.c_str());
    m_fd = fd;
    return {};
}

std::error_code AppendingFile::Append(const void* bytes, std::size_t size)
{
    if (m_fd < 0)
        return FileError::BadName;
    return WriteAll(m_fd, bytes, size);
}

void AppendingFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
