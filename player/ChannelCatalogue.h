#pragma once
#include "player/ChannelEntry.h"

#include <vector>

// The streaming server every channel lives on, fixed when the player is built.
const char16_t* StreamServerHost();

// How the server is spoken to, fixed when the player is built: "http" or "https".
const char16_t* StreamServerScheme();

// scheme + "://" + host + ":8000" + path.
CString MakeChannelAddress(const char16_t* scheme, const char16_t* host, const char16_t* path);
// The same with the build's scheme and host.
CString MakeChannelAddress(const char16_t* path);

// The ten channels in list order; a channel's row index is its list item index.
std::vector<ChannelEntry> BuildChannelCatalogue();
