#pragma once
// Port 8000, the port the channel addresses name, is one per machine. Whatever
// a test makes listen there holds this lock first and keeps it until it has
// stopped: an exclusive flock on a file in a fixed place, so tests side by
// side, of this build folder or another, wait for each other instead of
// meeting on the port. Within one process the holders share it.
#include <string>

constexpr int kChannelPort = 8000;

class ChannelPortLock {
public:
    // Waits while another process holds it. Throws std::runtime_error when the
    // lock file cannot be had safely (a link, another user's, opened by others).
    ChannelPortLock();
    ~ChannelPortLock();
    ChannelPortLock(const ChannelPortLock&) = delete;
    ChannelPortLock& operator=(const ChannelPortLock&) = delete;

    static const std::string& Path();
};
