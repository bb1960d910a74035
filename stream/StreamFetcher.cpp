/*
 * Keeps a stream connection going on a background thread and hands the Ogg pages it brings to a
 * StreamFeed. Start launches Run, which calls Attempt repeatedly with pauses between; Attempt
 * drives curl, and Receive cuts the bytes into pages. How an attempt ended, and whether audio has
 * come since the start, decides the next pause, whether the feed is offered its cache, and whether
 * the thread gives up. Stop interrupts either wait, in curl or between attempts, and joins the
 * thread.
 */
#include "stream/StreamFetcher.h"

#include "stream/OggPageSplitter.h"
#include "stream/StreamAddressCredentials.h"
#include "stream/StreamFeed.h"

#include <curl/curl.h>

#include <condition_variable>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a connection may stay silent: before its first byte, and after.
constexpr auto kFirstByteTimeout = 5s;
constexpr auto kStallTimeout = 3s;
// A start whose server has not answered by then plays the cache meanwhile,
// early enough for playback to show within the watchdog's five seconds.
constexpr auto kCacheAfterSilence = 2s;
constexpr long kConnectTimeoutMs = 3000;
constexpr int kMaxRedirects = 3;

// Pauses between attempts.
constexpr std::chrono::milliseconds kStartRetries[] = {1000ms, 2000ms};
constexpr auto kStartSlowPace = 30s;
// Used once audio has come or the cache stands in: waits of 0.3, 1, 2 and 3 s, then
// kOutageQuickPace, until kOutageQuickPeriod has passed since the outage began, and
// kOutageSlowPace from then on.
constexpr std::chrono::milliseconds kOutageRetries[] = {300ms, 1000ms, 2000ms, 3000ms};
constexpr auto kOutageQuickPace = 5s;
constexpr auto kOutageQuickPeriod = 120s;
constexpr auto kOutageSlowPace = 20s;
constexpr auto kRefusedPace = 60s;

std::once_flag g_curlInit;

// State of one request, which Receive gets through curl's user pointer. It lives on Attempt's
// stack, so the easy handle must be cleaned up before it goes out of scope.
struct Transfer {
    StreamFeed* feed = nullptr;
    CURL* easy = nullptr;
    OggPageSplitter splitter;
    bool firstPage = true;
    bool delivered = false;
    bool anyByte = false;
    Clock::time_point lastByte = Clock::now();
    std::function<void()> onDelivered;
};

size_t Receive(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    long code = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &code);
    // Reporting the bytes as taken keeps curl from ending the transfer with a write error. anyByte
    // stays false, so an error body is still held to kFirstByteTimeout.
    if (code != 200)
        return length; // an error page, not the stream
    transfer->anyByte = true;
    transfer->lastByte = Clock::now();
    transfer->splitter.Append(reinterpret_cast<const std::uint8_t*>(data), length);
    OggPage page;
    while (transfer->splitter.Next(&page)) {
        // Headers alone do not make the connection live: a server that sends them and then goes
        // silent still counts as a failed attempt.
        const bool audio = !page.IsFirst() && page.Granule() != 0;
        transfer->feed->PushLive(std::move(page), transfer->firstPage);
        transfer->firstPage = false;
        if (audio && !transfer->delivered) {
            transfer->delivered = true;
            transfer->onDelivered();
        }
    }
    return length;
}

std::string UrlPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    std::string result;
    if (curl_url_get(url, part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK && text)
        result = text;
    curl_free(text);
    return result;
}

// A redirect is followed only to the same scheme, host and port: the
// credentials must never reach anyone else.
bool SameOrigin(const std::string& from, const std::string& to)
{
    std::unique_ptr<CURLU, void (*)(CURLU*)> a(curl_url(), curl_url_cleanup);
    std::unique_ptr<CURLU, void (*)(CURLU*)> b(curl_url(), curl_url_cleanup);
    if (!a || !b || curl_url_set(a.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK ||
        curl_url_set(b.get(), CURLUPART_URL, to.c_str(), 0) != CURLUE_OK)
        return false;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT})
        if (UrlPart(a.get(), part) != UrlPart(b.get(), part))
            return false;
    return true;
}

} // namespace

StreamFetcher::Request StreamFetcher::RequestFor(const std::string& address)
{
    Request request;
    const AddressCredentials credentials = CredentialsFromAddress(address);
    request.login = credentials.login;
    request.password = credentials.password;
    request.credentials = credentials.present;
    request.url = address;
    const std::size_t scheme = address.find("://");
    if (scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        std::size_t end = address.find_first_of("/?#", start);
        if (end == std::string::npos)
            end = address.size();
        const std::size_t at = address.rfind('@', end - 1);
        if (at != std::string::npos && at >= start && at < end)
            request.url.erase(start, at + 1 - start);
    }
    return request;
}

void StreamFetcher::Start(const Request& request)
{
    // The old thread must be joined before m_stop is cleared, or it could run on; assigning over a
    // joinable thread would also end the program.
    Stop();
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_stop = false;
    m_requests = 0;
    m_thread = std::thread(&StreamFetcher::Run, this, request);
}

void StreamFetcher::Stop()
{
    {
        // Setting m_stop under the lock Pause waits with means a stop cannot slip in between its
        // test and its sleep. The lock also keeps m_multi from being cleaned up while it is woken.
        std::lock_guard<std::mutex> guard(m_wakeLock);
        m_stop = true;
        if (m_multi)
            curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    }
    m_stopWake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    SetLive(false);
}

void StreamFetcher::SetLive(bool live)
{
    // Run and Stop may both report false; comparing with the old value calls back on a change
    // alone.
    if (m_live.exchange(live) != live && m_liveChanged)
        m_liveChanged(live);
}

bool StreamFetcher::Pause(std::chrono::milliseconds delay)
{
    std::unique_lock<std::mutex> guard(m_wakeLock);
    m_stopWake.wait_for(guard, delay, [this] { return m_stop.load(); });
    return !m_stop;
}

void StreamFetcher::Run(Request request)
{
    bool everDelivered = false;
    m_cacheOffered = false;
    std::size_t retry = 0;
    Clock::time_point outageStart = Clock::now();
    while (!m_stop) {
        bool delivered = false;
        const Outcome outcome = Attempt(request, &delivered, !everDelivered);
        SetLive(false);
        if (m_stop)
            break;
        std::chrono::milliseconds delay;
        if (delivered) {
            everDelivered = true;
            // The outage is counted from the end of the connection that brought audio, and the
            // waits begin again at 0.3 s.
            outageStart = Clock::now();
            retry = 0;
        }
        // A login refused at the start is the subscriber's to correct: the
        // cache does not stand in for a subscription that is not valid.
        if (!everDelivered && outcome == Outcome::Refused) {
            m_feed->RefuseCache();
            break;
        }
        // Tried after each failed attempt until the feed accepts; Attempt may already have done it
        // while the server was silent.
        if (!everDelivered && !m_cacheOffered)
            m_cacheOffered = m_feed->OfferCache();
        if (!everDelivered && !m_cacheOffered) {
            delay = retry < std::size(kStartRetries) ? kStartRetries[retry] : kStartSlowPace;
        } else if (outcome == Outcome::Refused) {
            delay = kRefusedPace;
        } else if (Clock::now() - outageStart < kOutageQuickPeriod) {
            // Playing from the cache since the start counts as an outage.
            delay = retry < std::size(kOutageRetries) ? kOutageRetries[retry] : kOutageQuickPace;
        } else {
            delay = kOutageSlowPace;
        }
        ++retry;
        if (!Pause(delay))
            break;
    }
}

// Follows redirects itself, each with new handles and time limits, so one attempt makes at most
// kMaxRedirects + 1 = 4 requests.
StreamFetcher::Outcome StreamFetcher::Attempt(const Request& request, bool* deliveredAny, bool atStart)
{
    std::string url = request.url;
    for (int redirects = 0; redirects <= kMaxRedirects && !m_stop; ++redirects) {
        CURL* easy = curl_easy_init();
        CURLM* multi = curl_multi_init();
        if (!easy || !multi) {
            curl_easy_cleanup(easy);
            curl_multi_cleanup(multi);
            return Outcome::Failed;
        }
        Transfer transfer;
        transfer.feed = m_feed;
        transfer.easy = easy;
        transfer.onDelivered = [this] { SetLive(true); };
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        if (request.credentials) {
            curl_easy_setopt(easy, CURLOPT_USERNAME, request.login.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        }
        // curl stops at the redirect answer, so SameOrigin can check the target before the
        // credentials are sent there.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Quorvane/1.0");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Receive);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_multi_add_handle(multi, easy);
        {
            std::lock_guard<std::mutex> guard(m_wakeLock);
            m_multi = multi;
        }
        ++m_requests;

        const Clock::time_point began = Clock::now();
        CURLcode result = CURLE_OK;
        bool stalled = false;
        int running = 1;
        while (!m_stop) {
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            if (!running)
                break;
            const Clock::time_point now = Clock::now();
            // A response code of 0 means that no answer has come yet. This is looked at once per
            // attempt, since atStart stays false for later redirects too.
            if (atStart && !m_cacheOffered && now - began > kCacheAfterSilence) {
                long answered = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answered);
                if (answered == 0)
                    m_cacheOffered = m_feed->OfferCache();
                atStart = false;
            }
            if (transfer.anyByte ? now - transfer.lastByte > kStallTimeout : now - began > kFirstByteTimeout) {
                stalled = true;
                break;
            }
            // Returns on socket activity, on a wakeup from Stop or after 200 ms, so the time
            // limits above are tested even when nothing arrives.
            curl_multi_poll(multi, nullptr, 0, 200, nullptr);
        }
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        std::string next;
        if (code >= 300 && code < 400) {
            char* location = nullptr;
            // The string belongs to the easy handle, so it is copied before the cleanup below.
            if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
                next = location;
        }
        {
            // Withdrawn before the cleanup, so that Stop cannot wake a freed handle.
            std::lock_guard<std::mutex> guard(m_wakeLock);
            m_multi = nullptr;
        }
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        *deliveredAny = *deliveredAny || transfer.delivered;

        (void)result;
        // Audio makes the attempt a delivery even if the connection stalled afterwards.
        if (transfer.delivered || m_stop || stalled)
            return transfer.delivered ? Outcome::Delivered : Outcome::Failed;
        // Kept apart from Failed because Run gives up on a refusal before any audio and slows to
        // kRefusedPace after it.
        if (code == 401 || code == 403)
            return Outcome::Refused;
        if (next.empty() || !SameOrigin(url, next))
            return Outcome::Failed;
        url = next;
    }
    return Outcome::Failed;
}
