#pragma once
// Whether the desktop starts the application when the user logs in: the
// per-user Run key of the toolkit's home, kept here as an XDG autostart entry.
#include <string>
#include <system_error>

// What the desktop shows of the application; the entry's file name is
// <id>.desktop. An empty comment or icon is left out.
struct DesktopStartEntry {
    std::u16string id;
    std::u16string name;
    std::u16string comment;
    std::u16string icon;
};

// True when the change was made; otherwise why not (errno values, or
// FileError of files/FileError.h) and the file or folder that stood in the
// way, a path in the local file-name encoding.
struct DesktopStartResult {
    std::error_code error;
    std::string path;
    explicit operator bool() const { return !error; }
};

// True when the desktop will start this very executable: the entry exists as
// the user's own regular file, is not hidden, and its Exec starts the running
// executable by its absolute path.
bool IsStartedWithDesktop(const DesktopStartEntry& entry);

// start true writes the entry for the running executable, creating the
// autostart folder when missing; false removes it (no entry is no failure).
DesktopStartResult SetStartedWithDesktop(const DesktopStartEntry& entry, bool start);
