#pragma once

#include <condition_variable>
#include <mutex>

// The multi handle of a program without curl: it never holds a transfer, but
// its poll waits and wakes like curl's, so the session thread keeps its pace
// (failing each connection, waiting to retry) and stops when told to.
class MultiWithoutCurl {
public:
    void Poll(int timeoutMs);
    void Wake();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_woken = false;
};
