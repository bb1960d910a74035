#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class StreamFeed;

// Fetches one channel from the stream server on a thread of its own and hands
// its pages to a feed. Once the server has delivered, an ended or stalled
// connection is followed by new ones: quickly at first, then at a slower pace,
// and slowest while the server refuses the login. Before anything was
// delivered, a refused login ends the attempts and a few quick ones are made,
// unless the cache plays meanwhile: then they go on as in an outage.
class StreamFetcher {
public:
    struct Request {
        std::string url;      // without user information
        std::string login;    // decoded, exactly as typed
        std::string password; // decoded, exactly as typed
        bool credentials = false;
    };

    explicit StreamFetcher(StreamFeed* feed) : m_feed(feed) {}
    ~StreamFetcher() { Stop(); }
    StreamFetcher(const StreamFetcher&) = delete;
    StreamFetcher& operator=(const StreamFetcher&) = delete;

    void Start(const Request& request);
    // Ends the connection at once and waits for the thread.
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // Whether the server sends now (true from the first page of a connection
    // to its end).
    bool Live() const { return m_live; }
    // Called on the fetcher's thread when Live changes.
    void SetLiveChanged(std::function<void(bool)> callback) { m_liveChanged = std::move(callback); }
    int Requests() const { return m_requests; }

    // The address split into what curl is given: the address without user
    // information and the decoded login and password.
    static Request RequestFor(const std::string& address);

private:
    enum class Outcome { Delivered, Refused, Failed };

    void Run(Request request);
    // atStart: nothing was delivered since the start.
    Outcome Attempt(const Request& request, bool* deliveredAny, bool atStart);
    bool Pause(std::chrono::milliseconds delay);
    void SetLive(bool live);

    StreamFeed* m_feed;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_live{false};
    std::atomic<int> m_requests{0};
    bool m_cacheOffered = false; // the feed plays the cache since the start (the fetcher's thread only)
    std::function<void(bool)> m_liveChanged;

    std::mutex m_wakeLock;
    std::condition_variable m_stopWake;
    void* m_multi = nullptr; // the running transfer's curl multi handle
};
