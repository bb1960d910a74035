#pragma once
// A folder of the user's own, held open so that the files in it are reached
// through the very folder that was checked, never through a symbolic link
// swapped in: the settings, the protection key, the autostart entry, the
// stream cache, the covers and the one-instance lock all live in one. A
// folder is used only when it is not a symbolic link, is ours, and neither
// group nor others may write to it; folders are made 0700, files 0600, and
// anything that is not plainly ours is refused rather than repaired.
// Failures are errno values, or FileError (files/FileError.h) for what the
// checks refuse.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

struct FileLimits {
    std::size_t maxSize; // larger files are not read (FileError::TooLarge)
    bool othersMayRead;  // false: any permission for group or others refuses it (FileError::OthersMayRead)
};

class CheckedFolder {
public:
    struct Entry {
        enum class Kind { File, Folder, Other }; // Other: a symbolic link, a pipe, a device...
        std::string name;
        Kind kind = Kind::Other;
        bool ours = false;     // owned by the user running the player
        bool private_ = false; // files: no permission for group or others; folders: neither may write
        std::uint64_t size = 0;
    };

    CheckedFolder() = default;
    ~CheckedFolder();
    CheckedFolder(const CheckedFolder&) = delete;
    CheckedFolder& operator=(const CheckedFolder&) = delete;
    CheckedFolder(CheckedFolder&& other) noexcept;
    CheckedFolder& operator=(CheckedFolder&& other) noexcept;

    // Opens path, which must be absolute. With create, missing folders on the
    // way are made first, 0700; existing ones keep their mode. ENOENT when it
    // is missing and create is false.
    std::error_code Open(const std::string& path, bool create);
    // The folder name inside parent, checked the same way; made (0700) when
    // missing and create is set. name is one plain file name.
    std::error_code OpenChild(const CheckedFolder& parent, const std::string& name, bool create);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // Everything in the folder, as it stands (a symbolic link is not followed).
    std::vector<Entry> List() const;

    // Checks the file name as a read would, without reading it: a regular
    // file of ours within limits, no symbolic link followed. ENOENT: none.
    // Its size in *size when asked for.
    std::error_code CheckFile(const std::string& name, const FileLimits& limits, std::size_t* size = nullptr) const;
    // Reads it whole, as far as it reached when it was checked.
    std::error_code ReadFile(const std::string& name, const FileLimits& limits, std::string& bytes) const;
    std::error_code ReadFile(const std::string& name, const FileLimits& limits,
                             std::vector<std::uint8_t>& bytes) const;
    // The same into out, which has room for limits.maxSize bytes; size is set
    // to the bytes read. For secrets, which must not be left in copies.
    std::error_code ReadFile(const std::string& name, const FileLimits& limits, unsigned char* out,
                             std::size_t& size) const;

    // Writes bytes to a new 0600 file beside name (made exclusively, no
    // symbolic link followed), flushes it to disk, then puts it in name's
    // place, so no reader ever sees half of it. With replace false an existing
    // name is kept, and only a new file that became name is success. An
    // existing file is never changed: one with more links is only unlinked
    // from name.
    std::error_code WriteFile(const std::string& name, const void* bytes, std::size_t size, bool replace) const;

    // Removes the name of a file (or of a symbolic link, never what it points
    // to); folders are never removed. ENOENT when there is none.
    std::error_code RemoveFile(const std::string& name) const;
    // Flushes the folder's own entries (names made or removed) to disk.
    std::error_code Sync() const;

private:
    friend class AppendingFile;
    friend class LockFile;
    // The file name opened for reading and checked; -1 with error when it cannot be.
    int OpenChecked(const std::string& name, const FileLimits& limits, std::size_t& size,
                    std::error_code& error) const;
    template <class Room>
    std::error_code Read(const std::string& name, const FileLimits& limits, Room room, std::size_t& size) const;

    int m_fd = -1;
};
