#include "stream/SessionThread.h"

#include <malloc.h>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

constexpr int kMaxRedirects = 3;
// The longest the thread sleeps with nothing due, as a guard.
constexpr long kLongestSleepMs = 10000;

std::once_flag g_curlInit;

// What is kept of an answer other than the stream: enough for its reason.
constexpr std::size_t kAnswerTextBytes = 512;

// How every request of a session reaches its host.
struct Link {
    std::string scheme;   // the one protocol allowed
    std::string caFile;   // "": the system's certificate store
    long connectTimeoutMs = 0;
};

// One request and its answer. A probe's body goes to the session's probe
// until it holds an audio page; what follows waits, paused, until the probe
// is taken or dropped.
class Transfer {
public:
    enum class Role { Connection, Probe };

    Transfer(CURLM* multi, const StreamRequest& request, const std::string& url, const Link& link,
             StreamSession* session, Role role, StreamClock* clock)
        : m_multi(multi), m_easy(curl_easy_init()), m_session(role == Role::Connection ? session : nullptr),
          m_probeOf(role == Role::Probe ? session : nullptr), m_clock(clock)
    {
        if (!m_easy)
            return;
        curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
        // The service's scheme alone: an https build never speaks plain http,
        // whatever an address or a redirect names.
        if (curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, link.scheme.c_str()) != CURLE_OK ||
            curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, link.scheme.c_str()) != CURLE_OK) {
            curl_easy_cleanup(m_easy);
            m_easy = nullptr;
            return;
        }
        // A certificate that does not verify fails the connection like an
        // unreachable host; there is no way to turn this off.
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(m_easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        if (!link.caFile.empty()) {
            curl_easy_setopt(m_easy, CURLOPT_CAINFO, link.caFile.c_str());
            curl_easy_setopt(m_easy, CURLOPT_CAPATH, nullptr);
        }
        if (request.credentials) {
            curl_easy_setopt(m_easy, CURLOPT_USERNAME, request.login.c_str());
            curl_easy_setopt(m_easy, CURLOPT_PASSWORD, request.password.c_str());
            curl_easy_setopt(m_easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        }
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(m_easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, link.connectTimeoutMs);
        curl_easy_setopt(m_easy, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(m_easy, CURLOPT_USERAGENT, "Quorvane/1.0");
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, Receive);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, Header);
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
        curl_multi_add_handle(m_multi, m_easy);
    }

    ~Transfer()
    {
        if (!m_easy)
            return;
        curl_multi_remove_handle(m_multi, m_easy);
        curl_easy_cleanup(m_easy);
    }

    bool Valid() const { return m_easy != nullptr; }
    bool Is(CURL* easy) const { return m_easy == easy; }
    bool Done() const { return m_done; }
    void SetDone() { m_done = true; }

    long Status() const
    {
        long code = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    std::string RedirectTarget() const
    {
        char* location = nullptr;
        if (curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            return location;
        return {};
    }

    // The status line and the start of the body of an answer other than the stream.
    const std::string& AnswerText() const { return m_answerText; }

    // The session learns the status once it is known.
    void TellStatus()
    {
        if (m_statusTold || !m_session)
            return;
        const long status = Status();
        if (status == 0)
            return;
        m_statusTold = true;
        m_session->Answered(status);
    }

    // A probe becomes the session's connection; what it held back comes now.
    void Promote()
    {
        m_session = std::exchange(m_probeOf, nullptr);
        TellStatus();
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }

private:
    static size_t Receive(char* data, size_t size, size_t count, void* user)
    {
        auto* transfer = static_cast<Transfer*>(user);
        const size_t length = size * count;
        if (transfer->Status() == 200) {
            if (!transfer->m_session) {
                const bool kept = transfer->m_probeOf &&
                                  transfer->m_probeOf->ProbeReceived(reinterpret_cast<const std::uint8_t*>(data), length);
                return kept ? length : CURL_WRITEFUNC_PAUSE;
            }
            transfer->TellStatus();
            transfer->m_session->Received(reinterpret_cast<const std::uint8_t*>(data), length,
                                          transfer->m_clock->Now());
            return length;
        }
        transfer->TellStatus();
        transfer->Keep(data, length); // an error page is read and dropped
        return length;
    }

    static size_t Header(char* data, size_t size, size_t count, void* user)
    {
        auto* transfer = static_cast<Transfer*>(user);
        const size_t length = size * count;
        // Only the last status line: what came before was an interim answer.
        if (length >= 5 && std::string(data, 5) == "HTTP/") {
            transfer->m_answerText.clear();
            transfer->Keep(data, length);
        }
        return length;
    }

    void Keep(const char* data, size_t length)
    {
        m_answerText.append(data, std::min(length, kAnswerTextBytes - std::min(kAnswerTextBytes, m_answerText.size())));
    }

    CURLM* m_multi;
    CURL* m_easy;
    StreamSession* m_session;
    StreamSession* m_probeOf;
    StreamClock* m_clock;
    std::string m_answerText;
    bool m_done = false;
    bool m_statusTold = false;
};

} // namespace

SessionThread::SessionThread(std::shared_ptr<StreamClock> clock, const StreamTimings& timings)
    : m_clock(std::move(clock)), m_timings(timings)
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
}

SessionThread::~SessionThread()
{
    Stop();
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

void SessionThread::Start(const StreamRequest& request, const StreamHosts& hosts, std::shared_ptr<ChannelCache> cache,
                          ByteQueue* queue, StreamSession::Events events)
{
    Stop();
    m_stop = false;
    m_requests = 0;
    m_queue = queue;
    CURLM* multi = static_cast<CURLM*>(m_multi);
    queue->SetWake([multi] { curl_multi_wakeup(multi); });
    m_clock->SetMoved([multi] { curl_multi_wakeup(multi); });
    m_thread = std::thread([this, request, hosts, cache = std::move(cache), queue, events = std::move(events)]() mutable {
        Run(request, hosts, std::move(cache), queue, std::move(events));
        // What this session freed, and what the engine freed since the last
        // one, goes back to the system: else each channel switch leaves some
        // behind in the heap's arenas.
        malloc_trim(0);
    });
}

void SessionThread::SetCertificateAuthority(const std::string& caFile)
{
    if (!Running())
        m_caFile = caFile;
}

void SessionThread::Stop()
{
    m_stop = true;
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    if (m_thread.joinable())
        m_thread.join();
    if (m_queue) {
        m_queue->SetWake(nullptr);
        m_clock->SetMoved(nullptr);
        m_queue = nullptr;
    }
    m_live = false;
    m_onCache = false;
}

void SessionThread::Run(StreamRequest request, StreamHosts hosts, std::shared_ptr<ChannelCache> cache,
                        ByteQueue* queue, StreamSession::Events events)
{
    CURLM* multi = static_cast<CURLM*>(m_multi);
    const auto liveChanged = events.liveChanged;
    events.liveChanged = [this, liveChanged](bool live) {
        m_live = live;
        if (liveChanged)
            liveChanged(live);
    };
    const auto cacheUseChanged = events.cacheUseChanged;
    events.cacheUseChanged = [this, cacheUseChanged](bool onCache) {
        m_onCache = onCache;
        if (cacheUseChanged)
            cacheUseChanged(onCache);
    };
    // The address on each host, the subscriber's own first.
    const std::vector<std::string> addresses = hosts.Addresses(request.url, request.login);
    StreamSession session(std::move(cache), queue, m_timings, std::move(events), addresses.size());
    session.Begin(m_clock->Now());
    std::unique_ptr<Transfer> transfer;
    // A request to the subscriber's own host beside a connection to another.
    std::unique_ptr<Transfer> probe;
    std::string url = addresses.front();
    int redirects = 0;
    int redirectRequests = 0;
    Link link;
    link.scheme = hosts.Scheme();
    link.caFile = m_caFile;
    link.connectTimeoutMs = m_timings.connectTimeoutMs;
    const auto connect = [&](const std::string& to, Transfer::Role role) {
        return std::make_unique<Transfer>(multi, request, to, link, &session, role, m_clock.get());
    };

    while (!m_stop) {
        StreamClock::TimePoint now = m_clock->Now();
        if (transfer) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                if (transfer && transfer->Is(message->easy_handle))
                    transfer->SetDone();
                else if (probe && probe->Is(message->easy_handle))
                    probe->SetDone();
            }
            transfer->TellStatus();
            now = m_clock->Now();
            if (transfer->Done()) {
                const long status = transfer->Status();
                const std::string next = status >= 300 && status < 400 ? transfer->RedirectTarget() : std::string();
                // A host with no room is one to leave for the next, or to ask
                // again later when it is the only one: never the login's fault.
                const StreamSession::End end = StreamSession::EndOfAnswer(status, transfer->AnswerText());
                transfer.reset();
                if (!next.empty() && redirects < kMaxRedirects && hosts.RedirectAllowed(url, next)) {
                    ++redirects;
                    ++redirectRequests;
                    url = next;
                    transfer = connect(url, Transfer::Role::Connection);
                } else {
                    session.Ended(end, now);
                }
            } else if (session.Stalled(now)) {
                transfer.reset();
                session.Ended(StreamSession::End::Failed, now);
            }
            if (probe && !session.Probing()) {
                probe.reset(); // the connection beside it ended
            } else if (probe) {
                const long status = probe->Status();
                if (status == 200 && !probe->Done() && session.ProbeServes()) {
                    transfer.reset();
                    session.ProbeTaken(now);
                    url = addresses.front();
                    redirects = 0;
                    transfer = std::move(probe);
                    transfer->Promote();
                } else if (probe->Done() || (status != 0 && status != 200) || session.ProbeStalled(now)) {
                    probe.reset();
                    session.ProbeFailed();
                }
            } else if (transfer && session.WantsProbe(now)) {
                probe = connect(addresses.front(), Transfer::Role::Probe);
                session.ProbeStarted(now);
                if (!probe->Valid()) {
                    probe.reset();
                    session.ProbeFailed();
                }
            }
        } else if (session.WantsConnection(now)) {
            probe.reset();
            url = addresses[session.Host() % addresses.size()];
            redirects = 0;
            transfer = connect(url, Transfer::Role::Connection);
            session.Connected(now);
            if (!transfer->Valid()) {
                transfer.reset();
                session.Ended(StreamSession::End::Failed, now);
            }
        }
        session.Pump(now);
        m_requests = session.Requests() + redirectRequests;

        const StreamClock::TimePoint deadline = session.NextDeadline(now);
        long timeout = kLongestSleepMs;
        if (!transfer && session.WantsConnection(now))
            timeout = 0;
        else if (deadline != StreamClock::TimePoint::max())
            timeout = std::clamp<long>(
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()), 0,
                kLongestSleepMs);
        if (timeout > 0)
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(timeout), nullptr);
    }
    probe.reset();
    transfer.reset();
    session.Close();
}
