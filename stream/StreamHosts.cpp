#include "stream/StreamHosts.h"

#include "stream/StreamAddressCredentials.h"
#include "stream/StreamRequest.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lowercase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last + 1 - first);
}

// As the origin of an address spells it: an IPv6 literal in brackets.
std::string OriginHost(const std::string& host)
{
    if (host.find(':') != std::string::npos && host.front() != '[')
        return Lowercase("[" + host + "]");
    return Lowercase(host);
}

} // namespace

StreamHosts::StreamHosts(const std::string& main, const std::vector<std::string>& relays, const std::string& scheme)
    : m_scheme(Lowercase(Trimmed(scheme)))
{
    if (Trimmed(main).empty())
        return;
    m_names.push_back(OriginHost(Trimmed(main)));
    for (const std::string& relay : relays) {
        const std::string name = Trimmed(relay);
        if (!name.empty() && !Listed(OriginHost(name)))
            m_names.push_back(OriginHost(name));
    }
}

std::vector<std::string> StreamHosts::ParseList(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(";,", start);
        if (end == std::string::npos)
            end = list.size();
        const std::string name = Trimmed(list.substr(start, end - start));
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

std::uint32_t StreamHosts::LoginHash(const std::string& login)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : login) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

std::size_t StreamHosts::PreferredIndex(const std::string& login) const
{
    return m_names.empty() ? 0 : LoginHash(login) % m_names.size();
}

std::vector<std::string> StreamHosts::Order(const std::string& login) const
{
    std::vector<std::string> order;
    const std::size_t first = PreferredIndex(login);
    for (std::size_t i = 0; i < m_names.size(); ++i)
        order.push_back(m_names[(first + i) % m_names.size()]);
    return order;
}

bool StreamHosts::Listed(const std::string& host) const
{
    return std::find(m_names.begin(), m_names.end(), host) != m_names.end();
}

std::vector<std::string> StreamHosts::Addresses(const std::string& url, const std::string& login) const
{
    const AddressOrigin origin = OriginOfAddress(url);
    if (m_names.size() < 2 || !origin.valid || origin.scheme != m_scheme || origin.host != m_names.front())
        return {url};
    std::vector<std::string> addresses;
    for (const std::string& host : Order(login))
        addresses.push_back(host == origin.host ? url : WithStreamHost(url, host));
    return addresses;
}

bool StreamHosts::RedirectAllowed(const std::string& from, const std::string& to) const
{
    const AddressOrigin a = OriginOfAddress(from);
    const AddressOrigin b = OriginOfAddress(to);
    if (!b.valid || b.scheme != m_scheme)
        return false;
    if (SameStreamOrigin(from, to))
        return true;
    return a.valid && a.scheme == b.scheme && a.port == b.port && Listed(a.host) && Listed(b.host);
}

std::string WithStreamHost(const std::string& url, const std::string& host)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    std::size_t start = scheme + 3;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    const std::size_t at = url.rfind('@', end - 1);
    if (at != std::string::npos && at >= start)
        start = at + 1;
    std::size_t hostEnd = end;
    if (start < end && url[start] == '[') {
        const std::size_t close = url.find(']', start);
        hostEnd = close == std::string::npos || close > end ? end : close + 1;
    } else {
        const std::size_t colon = url.find(':', start);
        if (colon != std::string::npos && colon < end)
            hostEnd = colon;
    }
    std::string named = host;
    if (named.find(':') != std::string::npos && named.front() != '[')
        named = "[" + named + "]";
    return url.substr(0, start) + named + url.substr(hostEnd);
}
