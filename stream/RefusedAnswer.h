#pragma once
#include <string_view>

// What an answer other than the stream says about whom it turns away. The
// stream server answers a refused login with 401 (or 403 for a login it
// knows but will not serve now, as a second venue on one login); a server or
// channel with no room for another listener answers 403 too, telling why in
// its status line (older servers) or in the body (newer ones). text is both,
// as received.
bool HostFull(long status, std::string_view text);
// The subscriber's own login turned away: not the host's fault.
bool LoginRefused(long status, std::string_view text);
