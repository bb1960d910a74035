#pragma once
// Files the player keeps for itself and can always do without, such as the
// stream cache: folders only the user may change (made 0700), files only the
// user may read (made 0600), reached through the very folder that was checked
// and never through a symbolic link. Operations answer with a code of
// platform/LastError.h (ERROR_SUCCESS when it worked).
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CacheFolder {
public:
    struct Entry {
        enum class Kind { File, Folder, Other }; // Other: a symbolic link, a pipe, a device...
        std::string name;
        Kind kind = Kind::Other;
        bool ours = false;        // owned by the user running the player
        bool private_ = false;    // files: no permission for group or others; folders: neither may write
        std::uint64_t size = 0;
    };

    CacheFolder() = default;
    ~CacheFolder();
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    // The user's folder for cached files, followed by /name: "" when the user
    // has none.
    static std::string UserCachePath(const std::string& name);

    // Opens path, making missing folders on the way (0700). Refused when it is
    // a symbolic link, not ours, or group or others may write to it.
    DWORD Open(const std::string& path);
    // The folder name inside parent, checked the same way; made (0700) when
    // missing and create is set. name is one plain file name.
    DWORD OpenChild(const CacheFolder& parent, const std::string& name, bool create);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // Everything in the folder, as it stands (a symbolic link is not followed).
    std::vector<Entry> List() const;
    // Removes the name of a file (or of a symbolic link, never what it points
    // to); folders are never removed.
    DWORD RemoveFile(const std::string& name) const;
    // Reads a regular file of ours that neither group nor others may read,
    // of at most maxSize bytes.
    DWORD ReadFile(const std::string& name, std::size_t maxSize, std::vector<std::uint8_t>& bytes) const;

private:
    friend class CacheFileWriter;
    int m_fd = -1;
};

// A new file (0600) in a cache folder, made there exclusively; whatever is
// written goes to its end. Closed on destruction.
class CacheFileWriter {
public:
    CacheFileWriter() = default;
    ~CacheFileWriter() { Close(); }
    CacheFileWriter(const CacheFileWriter&) = delete;
    CacheFileWriter& operator=(const CacheFileWriter&) = delete;

    // Fails when name exists already, whatever it is.
    DWORD Create(const CacheFolder& folder, const std::string& name);
    DWORD Append(const void* bytes, std::size_t size);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

private:
    int m_fd = -1;
};
