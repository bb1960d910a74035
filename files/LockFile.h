#pragma once
// A lock on a file (0600) in a checked folder, as one process at a time may
// hold it: held until Release, the object's end or the process's, which the
// kernel sees to even after a crash.
#include "files/CheckedFolder.h"

#include <string>
#include <system_error>

class LockFile {
public:
    LockFile() = default;
    ~LockFile() { Release(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens name in folder, made when missing, and takes its lock without
    // waiting. It must be a regular file of ours, never reached through a
    // symbolic link. EWOULDBLOCK when another holder has it.
    std::error_code TryLock(const CheckedFolder& folder, const std::string& name);
    bool IsHeld() const { return m_fd >= 0; }
    void Release();

private:
    int m_fd = -1;
};
