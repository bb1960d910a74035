/*
 * Keeps a list of interchangeable hosts and turns one channel address into the addresses to try.
 * The constructor normalises the names once, and later lookups compare them as exact text. A hash
 * of the login picks the starting place in the list, from which the order and the addresses
 * follow. The same list decides which redirects between hosts may be followed.
 */
#include "stream/StreamHosts.h"

#include "stream/StreamUrl.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lowercase(std::string text)
{
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 127 can be.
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
    // Brackets keep the colons of a literal apart from a port: "::1" becomes "[::1]".
    if (host.find(':') != std::string::npos && host.front() != '[')
        return Lowercase("[" + host + "]");
    return Lowercase(host);
}

} // namespace

StreamHosts::StreamHosts(const std::string& main, const std::vector<std::string>& relays, const std::string& scheme)
    : m_scheme(Lowercase(Trimmed(scheme)))
{
    // Without a main host the relays are dropped too, so Addresses gives back the address alone.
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
    // A start equal to the size is still valid and yields an empty last piece. For "a;;b" start
    // goes 0, 2, 3, then 5, which ends the loop.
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
    // Read as unsigned, since a sign-extended byte would also flip the hash's upper bits.
    for (unsigned char byte : login) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

std::size_t StreamHosts::PreferredIndex(const std::string& login) const
{
    // The check avoids a remainder by zero; with no names, 0 is not a usable index.
    return m_names.empty() ? 0 : LoginHash(login) % m_names.size();
}

std::vector<std::string> StreamHosts::Order(const std::string& login) const
{
    std::vector<std::string> order;
    const std::size_t first = PreferredIndex(login);
    // With three names and first at 2, the order is 2, 0, 1.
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
    const StreamUrl parsed(url);
    if (m_names.size() < 2 || !parsed.Valid() || parsed.Scheme() != m_scheme || parsed.Host() != m_names.front())
        return {url};
    std::vector<std::string> addresses;
    for (const std::string& host : Order(login))
        addresses.push_back(host == parsed.Host() ? url : parsed.WithHost(host));
    return addresses;
}

bool StreamHosts::RedirectAllowed(const std::string& from, const std::string& to) const
{
    const StreamUrl a(from);
    const StreamUrl b(to);
    if (!b.Valid() || b.Scheme() != m_scheme)
        return false;
    if (a.SameOrigin(b))
        return true;
    return a.Valid() && a.Scheme() == b.Scheme() && a.Port() == b.Port() && Listed(a.Host()) && Listed(b.Host());
}

std::string WithStreamHost(const std::string& url, const std::string& host)
{
    return StreamUrl(url).WithHost(host);
}
