#pragma once
#include <memory>
#include <string>

struct Curl_URL;

// One stream address, read once by curl's URL parser, the one the fetcher
// uses: what this says about an address is what curl will connect to. The
// text is kept, so an address is only ever cut, never rebuilt by curl (which
// would add a path, drop an empty port, fold dot segments...).
//
// Not valid when curl is missing or refuses the address, when it has no host
// or no port, or when curl's reading does not sit on the text as given (such
// as "http:///host"): an address nothing may be taken from or sent to.
class StreamUrl {
public:
    explicit StreamUrl(const std::string& address);

    bool Valid() const { return m_valid; }
    // Lower-case; an IPv6 literal in brackets.
    const std::string& Scheme() const { return m_scheme; }
    const std::string& Host() const { return m_host; }
    // Explicit: 80 for http, 443 for https when the address names none.
    int Port() const { return m_port; }

    bool HasUserInfo() const { return m_hostStart > m_authorityStart; }
    // Percent-decoded, byte for byte what was encoded into the address: by
    // our own decoder, as curl's refuses a control character a password may hold.
    std::string Login() const;
    std::string Password() const;

    // Same scheme, host and port: where a redirect keeps the credentials.
    bool SameOrigin(const StreamUrl& other) const;
    // The text with the host replaced, or the user information cut; the rest as given.
    std::string WithHost(const std::string& host) const;
    std::string WithoutUserInfo() const;

private:
    struct Release {
        void operator()(Curl_URL* url) const;
    };
    bool Read();
    std::string Part(int part) const;

    std::unique_ptr<Curl_URL, Release> m_url;
    std::string m_text;
    std::string m_scheme;
    std::string m_host;
    int m_port = 0;
    bool m_valid = false;
    // Where the user information and the host start in the text, and where the host ends.
    std::size_t m_authorityStart = 0;
    std::size_t m_hostStart = 0;
    std::size_t m_hostEnd = 0;
};
