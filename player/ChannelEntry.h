#pragma once
#include "platform/CString.h"

// One music channel: what the list shows, where its stream is, which cover it has.
struct ChannelEntry {
    CString name;
    CString address;
    int imageId = 0;
};
