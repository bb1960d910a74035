// The curl functions the stream engine calls, passed on to the library opened
// at the first of them (CurlLibrary). Hidden: the executable must not offer
// them to other libraries, curl least of all, whose own calls stay its own.
#include "stream/CurlLibrary.h"
#include "stream/MultiWithoutCurl.h"

#include <cstdarg>

#define QUORVANE_CURL_ENTRY __attribute__((visibility("hidden")))

namespace {

const CurlLibrary& Curl()
{
    return CurlLibrary::Process();
}

// Without the library every multi handle is one of these.
MultiWithoutCurl* Without(CURLM* multi)
{
    return static_cast<MultiWithoutCurl*>(multi);
}

} // namespace

// In C's linkage, so that a definition that strays from curl's declaration
// does not compile.
extern "C" {

QUORVANE_CURL_ENTRY CURLcode curl_global_init(long flags)
{
    return Curl().Loaded() ? Curl().globalInit(flags) : CURLE_FAILED_INIT;
}

QUORVANE_CURL_ENTRY void curl_free(void* p)
{
    if (Curl().Loaded())
        Curl().free(p);
}

QUORVANE_CURL_ENTRY CURL* curl_easy_init()
{
    return Curl().Loaded() ? Curl().easyInit() : nullptr;
}

QUORVANE_CURL_ENTRY void curl_easy_cleanup(CURL* easy)
{
    if (Curl().Loaded())
        Curl().easyCleanup(easy);
}

// The value's type is told by the option's range, as curl reads it.
QUORVANE_CURL_ENTRY CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...)
{
    if (!Curl().Loaded())
        return CURLE_FAILED_INIT;
    const auto setopt = Curl().easySetopt;
    va_list values;
    va_start(values, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = setopt(easy, option, va_arg(values, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = setopt(easy, option, va_arg(values, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = setopt(easy, option, va_arg(values, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = setopt(easy, option, va_arg(values, curl_off_t));
    else
        result = setopt(easy, option, va_arg(values, void*));
    va_end(values);
    return result;
}

// Every kind of information is written through a pointer.
QUORVANE_CURL_ENTRY CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...)
{
    if (!Curl().Loaded())
        return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, info);
    void* out = va_arg(values, void*);
    va_end(values);
    return Curl().easyGetinfo(easy, info, out);
}

QUORVANE_CURL_ENTRY CURLcode curl_easy_pause(CURL* easy, int bitmask)
{
    return Curl().Loaded() ? Curl().easyPause(easy, bitmask) : CURLE_FAILED_INIT;
}

QUORVANE_CURL_ENTRY CURLM* curl_multi_init()
{
    if (!Curl().Loaded())
        return new MultiWithoutCurl;
    return Curl().multiInit();
}

QUORVANE_CURL_ENTRY CURLMcode curl_multi_cleanup(CURLM* multi)
{
    if (!Curl().Loaded()) {
        delete Without(multi);
        return CURLM_OK;
    }
    return Curl().multiCleanup(multi);
}

QUORVANE_CURL_ENTRY CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy)
{
    return Curl().Loaded() ? Curl().multiAddHandle(multi, easy) : CURLM_BAD_EASY_HANDLE;
}

QUORVANE_CURL_ENTRY CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy)
{
    return Curl().Loaded() ? Curl().multiRemoveHandle(multi, easy) : CURLM_BAD_EASY_HANDLE;
}

QUORVANE_CURL_ENTRY CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    if (Curl().Loaded())
        return Curl().multiPerform(multi, running);
    *running = 0;
    return CURLM_OK;
}

QUORVANE_CURL_ENTRY CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int extraCount,
                                              int timeoutMs, int* ready)
{
    if (Curl().Loaded())
        return Curl().multiPoll(multi, extra, extraCount, timeoutMs, ready);
    Without(multi)->Poll(timeoutMs);
    if (ready)
        *ready = 0;
    return CURLM_OK;
}

QUORVANE_CURL_ENTRY CURLMcode curl_multi_wakeup(CURLM* multi)
{
    if (Curl().Loaded())
        return Curl().multiWakeup(multi);
    Without(multi)->Wake();
    return CURLM_OK;
}

QUORVANE_CURL_ENTRY CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
{
    if (Curl().Loaded())
        return Curl().multiInfoRead(multi, left);
    *left = 0;
    return nullptr;
}

QUORVANE_CURL_ENTRY CURLU* curl_url()
{
    return Curl().Loaded() ? Curl().url() : nullptr;
}

QUORVANE_CURL_ENTRY void curl_url_cleanup(CURLU* url)
{
    if (Curl().Loaded())
        Curl().urlCleanup(url);
}

QUORVANE_CURL_ENTRY CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags)
{
    return Curl().Loaded() ? Curl().urlSet(url, part, text, flags) : CURLUE_BAD_HANDLE;
}

QUORVANE_CURL_ENTRY CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** text, unsigned int flags)
{
    return Curl().Loaded() ? Curl().urlGet(url, part, text, flags) : CURLUE_BAD_HANDLE;
}

} // extern "C"
