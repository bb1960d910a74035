/*
 * Gives a multi handle's wait and wake-up with a flag, a mutex and a condition.
 */
#include "stream/MultiWithoutCurl.h"

#include <chrono>

void MultiWithoutCurl::Poll(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A Wake that came before this wait ends it at once.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_woken; });
    m_woken = false;
}

void MultiWithoutCurl::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_changed.notify_all();
}
