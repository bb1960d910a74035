#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <vector>

// The bytes ready for the engine, between the session's thread and the
// engine's reading thread: one lock, one condition, no polling. The engine's
// read waits for bytes; the session is woken when the engine has taken some
// or opened the stream anew.
class ByteQueue {
public:
    // Little more than one read of the engine's: whatever is queued here
    // plays before a switch between server and cache is heard.
    explicit ByteQueue(std::size_t capacity = 8u << 10) : m_capacity(capacity) {}

    // Called on the engine's thread, outside the lock, when the session
    // should look again; set before the engine opens the stream.
    void SetWake(std::function<void()> wake);

    // The session's side. No room until the session has taken a reopening,
    // nor once the engine has gone.
    std::size_t Room() const;
    bool Empty() const;
    void Push(const std::vector<std::uint8_t>& bytes);
    // True once since the engine opened the stream anew: it must begin with
    // the chain's headers. Bytes pushed before it is taken are dropped.
    bool TakeReopened();
    // Ends every read now (0: the stream's end) and until Reset.
    void Quit();
    void Reset();
    bool Quitting() const;

    std::uint64_t BytesRead() const;

    // The engine's media callbacks; opaque is the queue.
    static int OpenCallback(void* opaque, void** data, std::uint64_t* size);
    static ssize_t ReadCallback(void* data, unsigned char* buffer, std::size_t length);
    static int SeekCallback(void* data, std::uint64_t offset);
    static void CloseCallback(void* data);

private:
    void Opened();
    ssize_t Read(unsigned char* buffer, std::size_t length);
    void Wake();

    const std::size_t m_capacity;
    mutable std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::uint8_t> m_bytes;
    bool m_quit = false;
    bool m_reopened = false;
    std::uint64_t m_position = 0;
    std::function<void()> m_wake;
};
