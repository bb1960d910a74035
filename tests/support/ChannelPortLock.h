#pragma once
// Port 8000, the port the channel addresses name, is one per machine. Whatever
// a test makes listen there holds this lock first and keeps it until it has
// stopped: an exclusive flock on a file in a fixed place of its network, so
// tests side by side, of this build folder or another, wait for each other
// instead of meeting on the port. Within one process the holders share it.
#include <string>

constexpr int kChannelPort = 8000;

// Set for a test process on a network of its own (each_test/PrivateNetwork.cpp)
// and its children: the folder where that network's port lock lives.
constexpr const char* kOwnTestNetwork = "QUORVANE_TEST_OWN_NETWORK";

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
