/*
 * Opens curl with dlopen and fills the table of function pointers that the curl entry points call
 * through. The first call of Process builds the one instance; its constructor looks up the
 * functions, then initialises curl, and only when both succeed does Loaded turn true. A caller
 * must test Loaded before using a pointer: after a failure some are null and others point into a
 * closed library.
 */
#include "stream/CurlLibrary.h"

#include <dlfcn.h>

namespace {

template <typename Function>
bool Find(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

} // namespace

const CurlLibrary& CurlLibrary::Process()
{
    // Never closed: a session thread may still be in it while the program ends.
    static const CurlLibrary* library = new CurlLibrary(QUORVANE_CURL_SONAME);
    return *library;
}

CurlLibrary::CurlLibrary(const char* soname)
{
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call;
    // RTLD_LOCAL keeps curl's names from resolving symbols of libraries loaded afterwards.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    // The chain stops at the first name that is not found, so the pointers after it stay null.
    const bool found = Find(handle, "curl_global_init", globalInit) && Find(handle, "curl_free", free) &&
                       Find(handle, "curl_easy_init", easyInit) && Find(handle, "curl_easy_cleanup", easyCleanup) &&
                       Find(handle, "curl_easy_setopt", easySetopt) && Find(handle, "curl_easy_getinfo", easyGetinfo) &&
                       Find(handle, "curl_easy_pause", easyPause) && Find(handle, "curl_multi_init", multiInit) &&
                       Find(handle, "curl_multi_cleanup", multiCleanup) &&
                       Find(handle, "curl_multi_add_handle", multiAddHandle) &&
                       Find(handle, "curl_multi_remove_handle", multiRemoveHandle) &&
                       Find(handle, "curl_multi_perform", multiPerform) && Find(handle, "curl_multi_poll", multiPoll) &&
                       Find(handle, "curl_multi_wakeup", multiWakeup) &&
                       Find(handle, "curl_multi_info_read", multiInfoRead) && Find(handle, "curl_url", url) &&
                       Find(handle, "curl_url_cleanup", urlCleanup) && Find(handle, "curl_url_set", urlSet) &&
                       Find(handle, "curl_url_get", urlGet);
    // Before any thread uses it, and once: later calls only count up.
    m_loaded = found && globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!m_loaded)
        ::dlclose(handle);
}
