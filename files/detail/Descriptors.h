#pragma once
// Files only the current user may read or change: the settings and the
// protection key. Every operation answers with a code of platform/LastError.h
// (ERROR_SUCCESS when it worked).
#include "platform/CString.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <string>

namespace platform::detail {

// A folder of ours, held open so that the files in it are reached through the
// very folder that was checked, never through a symbolic link swapped in.
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Opens dir, which must be a folder (not a symbolic link) owned by us that
    // neither group nor others may write to. With create, missing folders on
    // the way are made first, mode 0700; existing ones keep their mode.
    // ERROR_FILE_NOT_FOUND when dir is missing and create is false.
    DWORD Open(const std::string& dir, bool create);
    bool IsOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

struct FileLimits {
    std::size_t maxSize;    // larger files are not read (ERROR_FILE_TOO_LARGE)
    bool othersMayRead;     // false: group or other permission bits refuse it
};

// Reads the regular file name of folder, owned by us, without following a
// symbolic link in its place; ERROR_FILE_NOT_FOUND when there is none.
DWORD ReadPrivateFile(const PrivateFolder& folder, const std::string& name, const FileLimits& limits,
                      std::string& bytes);

// The same into out, which has room for limits.maxSize bytes; size is set to
// the bytes read. For secrets, which must not be left in copies.
DWORD ReadPrivateFile(const PrivateFolder& folder, const std::string& name, const FileLimits& limits,
                      unsigned char* out, std::size_t& size);

// Checks name of folder as ReadPrivateFile would without reading it.
DWORD CheckPrivateFile(const PrivateFolder& folder, const std::string& name, const FileLimits& limits);

// Writes bytes to a new mode 0600 file beside name (created exclusively, no
// symbolic link followed), flushes it to disk, then puts it in name's place.
// With replace false an existing name is kept and the answer is ERROR_SUCCESS
// only when the new file became name. The mode of an existing file is never
// changed: a file with more links is only unlinked from name, never altered.
DWORD WritePrivateFile(const PrivateFolder& folder, const std::string& name, const void* bytes, std::size_t size,
                       bool replace);

// What a failed open or mkdir of name in dirFd (errno error) comes to: a
// symbolic link and a thing that is not what was asked for are told apart.
DWORD OpenFailure(int error, int dirFd, const char* name);
// The checks every open folder of ours passes: a folder, ours, and neither
// group nor others may write to it.
DWORD CheckPrivateFolder(int fd);

// A path in the local file-name encoding, as text.
CString FromLocal(const std::string& path);

// The folder part of path ("" when it has none) and the last part.
std::string ParentDirectory(const std::string& path);
std::string FileNameOf(const std::string& path);

} // namespace platform::detail
