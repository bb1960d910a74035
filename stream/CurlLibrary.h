#pragma once

#include <curl/curl.h>

// curl, opened when the stream engine first calls it rather than when the
// program starts: with the libraries it pulls in (TLS, LDAP, Kerberos, ...) it
// costs a start's time and an idle window's memory, and only playing needs it.
class CurlLibrary {
public:
    // The program's one instance, opened and initialised by the first caller.
    static const CurlLibrary& Process();

    explicit CurlLibrary(const char* soname);

    // False when the library, one of its functions or its initialisation is
    // missing: every request then fails as a connection that cannot be made.
    bool Loaded() const { return m_loaded; }

    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_pause) easyPause = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;

private:
    bool m_loaded = false;
};
