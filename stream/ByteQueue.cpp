#include "stream/ByteQueue.h"

#include <algorithm>
#include <utility>

void ByteQueue::SetWake(std::function<void()> wake)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_wake = std::move(wake);
}

// Under the lock, so that once SetWake(nullptr) returns the old wake-up is
// never called again; it only signals and never waits.
void ByteQueue::Wake()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_wake)
        m_wake();
}

std::size_t ByteQueue::Room() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Nothing more is taken once the engine has gone or before the session has
    // seen it open anew: a fill from the cache, which never runs dry, ends.
    if (m_quit || m_reopened)
        return 0;
    return m_bytes.size() >= m_capacity ? 0 : m_capacity - m_bytes.size();
}

bool ByteQueue::Empty() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes.empty();
}

void ByteQueue::Push(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Until the session has taken the reopening, what it pushes was cut
        // for the stream the engine read before: the engine would meet it
        // ahead of the headers and give up on the stream.
        if (m_quit || m_reopened)
            return;
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    m_ready.notify_all();
}

bool ByteQueue::TakeReopened()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_reopened, false);
}

void ByteQueue::Quit()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
        m_bytes.clear();
    }
    m_ready.notify_all();
}

void ByteQueue::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_quit = false;
    m_reopened = false;
    m_bytes.clear();
    m_position = 0;
}

bool ByteQueue::Quitting() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_quit;
}

std::uint64_t ByteQueue::BytesRead() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_position;
}

void ByteQueue::Opened()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The engine reads from the start: what was queued belongs to the
        // stream it read before.
        m_bytes.clear();
        m_position = 0;
        m_reopened = true;
    }
    Wake();
}

ssize_t ByteQueue::Read(unsigned char* buffer, std::size_t length)
{
    std::size_t count = 0;
    bool low = false;
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_ready.wait(guard, [this] { return m_quit || !m_bytes.empty(); });
        if (m_quit)
            return 0;
        count = std::min(length, m_bytes.size());
        std::copy_n(m_bytes.begin(), count, buffer);
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(count));
        m_position += count;
        low = m_bytes.size() <= m_capacity / 2;
    }
    // The session fills up again once half is gone, or at once when empty.
    if (low)
        Wake();
    return static_cast<ssize_t>(count);
}

int ByteQueue::OpenCallback(void* opaque, void** data, std::uint64_t* size)
{
    auto* queue = static_cast<ByteQueue*>(opaque);
    queue->Opened();
    *data = queue;
    *size = UINT64_MAX;
    return 0;
}

ssize_t ByteQueue::ReadCallback(void* data, unsigned char* buffer, std::size_t length)
{
    return static_cast<ByteQueue*>(data)->Read(buffer, length);
}

// Only a seek to where the engine already is succeeds; a seek callback that
// exists at all keeps the engine from treating the input as a live source.
int ByteQueue::SeekCallback(void* data, std::uint64_t offset)
{
    auto* queue = static_cast<ByteQueue*>(data);
    std::lock_guard<std::mutex> guard(queue->m_lock);
    return offset == queue->m_position ? 0 : -1;
}

void ByteQueue::CloseCallback(void*) {}
