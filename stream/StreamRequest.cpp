#include "stream/StreamRequest.h"

#include "stream/StreamAddressCredentials.h"

#include <curl/curl.h>

#include <memory>

namespace {

using Url = std::unique_ptr<CURLU, void (*)(CURLU*)>;

Url Parsed(const std::string& address)
{
    Url url(curl_url(), curl_url_cleanup);
    if (url && curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        url.reset();
    return url;
}

std::string Part(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    std::string result;
    if (curl_url_get(url, part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK && text)
        result = text;
    curl_free(text);
    return result;
}

} // namespace

StreamRequest StreamRequest::For(const std::string& address)
{
    StreamRequest request;
    const AddressCredentials credentials = CredentialsFromAddress(address);
    request.login = credentials.login;
    request.password = credentials.password;
    request.credentials = credentials.present;
    request.url = address;
    // Only the user information is cut out; the rest goes as it was given.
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

bool SameStreamOrigin(const std::string& from, const std::string& to)
{
    const Url a = Parsed(from);
    const Url b = Parsed(to);
    if (!a || !b)
        return false;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT})
        if (Part(a.get(), part) != Part(b.get(), part))
            return false;
    return true;
}
