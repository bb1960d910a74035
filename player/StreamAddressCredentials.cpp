/*
 * Splits the user information out of an address and decodes it. The address is cut at its
 * delimiters first and each part decoded afterwards, so an encoded ':' or '@' stays part of the
 * login or password. Without "://" or an '@' before the path, the result stays empty with present
 * false.
 */
#include "player/StreamAddressCredentials.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the '%'; anything else is kept as it stands.
        // Decoding is a single pass, so "%2541" gives "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

} // namespace

AddressCredentials CredentialsFromAddress(const std::string& address)
{
    AddressCredentials result;
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return result;
    const std::size_t authorityStart = scheme + 3;
    const std::size_t authorityEnd = address.find_first_of("/?#", authorityStart);
    const std::string authority = address.substr(authorityStart, authorityEnd == std::string::npos
                                                                     ? std::string::npos
                                                                     : authorityEnd - authorityStart);
    // The last '@' ends the user information and the first ':' in it ends the login: "a:b:c@d@h"
    // gives login "a" and password "b:c@d".
    const std::size_t at = authority.rfind('@');
    if (at == std::string::npos)
        return result;
    const std::string userInfo = authority.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    result.login = PercentDecode(userInfo.substr(0, colon));
    if (colon != std::string::npos)
        result.password = PercentDecode(userInfo.substr(colon + 1));
    result.present = true;
    return result;
}
