#include "stream/RefusedAnswer.h"

#include <algorithm>
#include <cctype>

namespace {

// The reasons the stream server gives when it has no room: for a channel at
// its listener limit, and for the whole server at its client limit.
constexpr std::string_view kFullReasons[] = {
    "max listeners reached",
    "too many clients",
    "connection limit reached",
};

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

} // namespace

bool HostFull(long status, std::string_view text)
{
    if (status != 403)
        return false;
    return std::any_of(std::begin(kFullReasons), std::end(kFullReasons),
                       [&](std::string_view reason) { return ContainsNoCase(text, reason); });
}

bool LoginRefused(long status, std::string_view text)
{
    return status == 401 || (status == 403 && !HostFull(status, text));
}
