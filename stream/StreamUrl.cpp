/*
 * Reads an address with curl's URL parser, then finds curl's parts in the original text, so that
 * later cuts work on offsets. The constructor parses and calls Read, which sets scheme, host, port
 * and the three offsets; if any step fails they are all reset. Login and Password go back to the
 * curl handle, while WithHost and WithoutUserInfo cut the kept text.
 */
#include "stream/StreamUrl.h"

#include "stream/StreamAddressCredentials.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowercase(std::string text)
{
    for (char& c : text)
        c = Lower(c);
    return text;
}

bool SameLetters(const std::string& text, std::size_t at, const std::string& lowerCase)
{
    if (text.size() < at + lowerCase.size())
        return false;
    for (std::size_t i = 0; i < lowerCase.size(); ++i)
        if (Lower(text[at + i]) != lowerCase[i])
            return false;
    return true;
}

} // namespace

void StreamUrl::Release::operator()(Curl_URL* url) const
{
    curl_url_cleanup(url);
}

StreamUrl::StreamUrl(const std::string& address) : m_url(curl_url()), m_text(address)
{
    // curl reads up to a NUL only; the same flags as the fetcher's own reading, bar its guess of a scheme.
    m_valid = m_url && address.find('\0') == std::string::npos &&
              curl_url_set(m_url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
              Read();
    // Read may have filled some fields before it failed. Equal offsets also make HasUserInfo
    // false, so Login and Password return empty without asking curl.
    if (!m_valid) {
        m_scheme.clear();
        m_host.clear();
        m_port = 0;
        m_authorityStart = m_hostStart = m_hostEnd = 0;
    }
}

std::string StreamUrl::Part(int part) const
{
    char* text = nullptr;
    std::string result;
    // With this flag curl reports the scheme's own port when the address names none. A part curl
    // cannot give comes back empty.
    const unsigned int flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
    if (curl_url_get(m_url.get(), static_cast<CURLUPart>(part), &text, flags) == CURLUE_OK && text)
        result = text;
    curl_free(text);
    return result;
}

// Finds curl's parts in the text, in the order curl reads them.
bool StreamUrl::Read()
{
    m_scheme = Lowercase(Part(CURLUPART_SCHEME));
    if (m_scheme.empty() || !SameLetters(m_text, 0, m_scheme + "://"))
        return false;
    m_authorityStart = m_hostStart = m_scheme.size() + 3;

    char* user = nullptr;
    if (curl_url_get(m_url.get(), CURLUPART_USER, &user, 0) == CURLUE_OK && user) {
        std::string userInfo = user;
        char* password = nullptr;
        if (curl_url_get(m_url.get(), CURLUPART_PASSWORD, &password, 0) == CURLUE_OK && password)
            userInfo += ":" + std::string(password);
        curl_free(password);
        userInfo += "@";
        if (m_text.compare(m_authorityStart, userInfo.size(), userInfo) != 0) {
            curl_free(user);
            return false;
        }
        m_hostStart += userInfo.size();
    }
    curl_free(user);

    const std::string host = Part(CURLUPART_HOST);
    m_host = Lowercase(host);
    if (m_host.empty() || !SameLetters(m_text, m_hostStart, m_host))
        return false;
    m_hostEnd = m_hostStart + m_host.size();
    std::size_t rest = m_hostEnd;
    // A colon with no digits passes as well: at the end of the text the search gives npos, which
    // skips the next check.
    if (rest < m_text.size() && m_text[rest] == ':')
        rest = m_text.find_first_not_of("0123456789", rest + 1);
    // Anything else after the host means that curl's reading and the text disagree. The
    // constructor has ruled out NUL, which strchr would otherwise match.
    if (rest < m_text.size() && std::strchr("/?#", m_text[rest]) == nullptr)
        return false;

    const std::string port = Part(CURLUPART_PORT);
    m_port = port.empty() ? 0 : std::atoi(port.c_str());
    // curl takes port 0, which nothing listens on.
    return m_port > 0 && m_port <= 65535;
}

std::string StreamUrl::Login() const
{
    return HasUserInfo() ? PercentDecode(Part(CURLUPART_USER)) : std::string();
}

std::string StreamUrl::Password() const
{
    return HasUserInfo() ? PercentDecode(Part(CURLUPART_PASSWORD)) : std::string();
}

bool StreamUrl::SameOrigin(const StreamUrl& other) const
{
    return m_valid && other.m_valid && m_scheme == other.m_scheme && m_host == other.m_host && m_port == other.m_port;
}

std::string StreamUrl::WithHost(const std::string& host) const
{
    if (!m_valid)
        return m_text;
    std::string named = host;
    // An IPv6 literal needs brackets in an address: "::1" becomes "[::1]". Any colon counts as
    // one, so host must come without a port.
    if (named.find(':') != std::string::npos && named.front() != '[')
        named = "[" + named + "]";
    return m_text.substr(0, m_hostStart) + named + m_text.substr(m_hostEnd);
}

std::string StreamUrl::WithoutUserInfo() const
{
    if (!m_valid)
        return m_text;
    return m_text.substr(0, m_authorityStart) + m_text.substr(m_hostStart);
}
