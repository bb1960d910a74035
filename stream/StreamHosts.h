#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The hosts that serve the same channels on the same port and scheme: the
// one the channel addresses name, then its relays. Each subscriber has a host
// of its own among them, chosen from its login, so venues spread evenly over
// the hosts and come back to the same one after a restart; the others are
// tried, in list order after it, when it fails.
//
// The scheme is the service's, http or https: the only one the fetcher may
// speak to any of them, and the only one a redirect may lead to.
class StreamHosts {
public:
    // One host: whatever the address names, as with no relays at all, over http.
    StreamHosts() = default;
    StreamHosts(const std::string& main, const std::vector<std::string>& relays, const std::string& scheme = "http");

    // Names apart by ';' or ',', blanks around them dropped, empty ones left out.
    static std::vector<std::string> ParseList(const std::string& list);
    // FNV-1a of the login's bytes: the same on every machine and every run.
    static std::uint32_t LoginHash(const std::string& login);

    // The main host first, then the relays, each once; empty without a main host.
    const std::vector<std::string>& Names() const { return m_names; }
    // Lower-case, e.g. "https".
    const std::string& Scheme() const { return m_scheme; }
    // Which of Names() is the login's own.
    std::size_t PreferredIndex(const std::string& login) const;
    // The order to try them in: the login's own first, then those after it,
    // round to those before it.
    std::vector<std::string> Order(const std::string& login) const;

    // The address on each host in the login's order; the address alone when
    // it does not name the main host in the service's scheme (the relays
    // serve that one only).
    std::vector<std::string> Addresses(const std::string& url, const std::string& login) const;
    // Whether a redirect from one address to another is followed: only to
    // the service's scheme, and there to the same origin, as ever, or from
    // one listed host to another on the same port. The credentials go with
    // it, so never anywhere else, and never from https down to http.
    bool RedirectAllowed(const std::string& from, const std::string& to) const;

private:
    bool Listed(const std::string& host) const;

    std::vector<std::string> m_names; // lower-case
    std::string m_scheme = "http";
};

// The address with its host replaced, the rest as given; unchanged when curl
// cannot read it.
std::string WithStreamHost(const std::string& url, const std::string& host);
