#pragma once
#include "player/ChannelEntry.h"

#include <vector>

// The streaming server every channel lives on, fixed when the player is built.
const char16_t* StreamServerHost();

// "http://" + host + ":8000" + path.
CString MakeChannelAddress(const char16_t* path);

// The ten channels in list order; a channel's row index is its list item index.
std::vector<ChannelEntry> BuildChannelCatalogue();
