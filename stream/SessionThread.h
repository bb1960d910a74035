#pragma once
#include "stream/ByteQueue.h"
#include "stream/ChannelCache.h"
#include "stream/StreamHosts.h"
#include "stream/StreamRequest.h"
#include "stream/StreamSession.h"
#include "stream/StreamTimings.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// One playback start's thread: it makes the requests with curl and runs the
// session on what they bring, sleeping until a connection has data, the
// engine has taken bytes, the clock moves or the session's next deadline.
// The thread alone touches the session.
class SessionThread {
public:
    SessionThread(std::shared_ptr<StreamClock> clock, const StreamTimings& timings);
    ~SessionThread();
    SessionThread(const SessionThread&) = delete;
    SessionThread& operator=(const SessionThread&) = delete;

    // hosts: the channel's main host and its relays, the request's address
    // naming the main one; StreamHosts() for the address's host alone.
    void Start(const StreamRequest& request, const StreamHosts& hosts, std::shared_ptr<ChannelCache> cache,
               ByteQueue* queue, StreamSession::Events events);
    // For tests: the certificates of this file are the only ones trusted
    // over https, in place of the system's store. Taken at the next start.
    void SetCertificateAuthority(const std::string& caFile);
    // Ends the connection at once and waits for the thread.
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    bool Live() const { return m_live; }
    bool OnCache() const { return m_onCache; }
    int Requests() const { return m_requests; }

private:
    void Run(StreamRequest request, StreamHosts hosts, std::shared_ptr<ChannelCache> cache, ByteQueue* queue,
             StreamSession::Events events);

    std::shared_ptr<StreamClock> m_clock;
    const StreamTimings m_timings;
    void* m_multi; // curl's multi handle, for the life of this object
    std::thread m_thread;
    ByteQueue* m_queue = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_live{false};
    std::atomic<bool> m_onCache{false};
    std::atomic<int> m_requests{0};
    std::string m_caFile;
};
