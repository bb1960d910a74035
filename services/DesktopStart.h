#pragma once
// Whether the desktop starts the application when the user logs in: the
// per-user Run key of the toolkit's home, kept here as an XDG autostart entry.
#include "platform/WinTypes.h"

// What the desktop shows of the application; the entry's file name is
// <id>.desktop. Null or empty comment and icon are left out.
struct DesktopStartEntry {
    LPCWSTR id;
    LPCWSTR name;
    LPCWSTR comment;
    LPCWSTR icon;
};

// TRUE when the desktop will start this very executable: the entry exists as
// the user's own regular file, is not hidden, and its Exec starts the running
// executable by its absolute path.
BOOL IsStartedWithDesktop(const DesktopStartEntry& entry);

// start TRUE writes the entry for the running executable, creating the
// autostart folder when missing; FALSE removes it (no entry is no failure).
// FALSE on failure, with GetLastError and GetLastErrorFile (platform/LastError.h).
BOOL SetStartedWithDesktop(const DesktopStartEntry& entry, BOOL start);
