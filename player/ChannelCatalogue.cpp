/*
 * Turns a fixed table of channels into the entries the list shows, joining each mount path to the
 * scheme and host that build macros supply. The order of the table is the order of the result, so
 * moving a row changes that channel's index.
 */
#include "player/ChannelCatalogue.h"

namespace {

struct ChannelRow {
    const char16_t* name;
    const char16_t* path;
    int imageId;
};

// Paths are the server's mount names: case matters ("/Christmas.ogg").
constexpr ChannelRow kChannelRows[] = {
    {u"PUB 1", u"/pub1.ogg", 140},
    {u"PUB 2", u"/pub2.ogg", 141},
    {u"PUB 3", u"/pub3.ogg", 142},
    {u"RESTAURANT", u"/restaurant.ogg", 143},
    {u"SHOP", u"/shop.ogg", 144},
    {u"CHILLOUT DELICATE", u"/chillout_delicate.ogg", 145},
    {u"CHILLOUT LUX", u"/chillout_lux.ogg", 146},
    {u"FITNESS", u"/fitness.ogg", 147},
    {u"OUTLET", u"/outlet.ogg", 148},
    {u"CHRISTMAS", u"/Christmas.ogg", 149},
};

// Two steps are needed because ## does not expand its operand: the outer macro first turns
// QUORVANE_STREAM_HOST into its literal, then the inner one puts the u prefix on it.
#define QUORVANE_WIDEN2(text) u##text
#define QUORVANE_WIDEN(text) QUORVANE_WIDEN2(text)

} // namespace

const char16_t* StreamServerHost()
{
    return QUORVANE_WIDEN(QUORVANE_STREAM_HOST);
}

const char16_t* StreamServerScheme()
{
    return QUORVANE_WIDEN(QUORVANE_STREAM_SCHEME);
}

CString MakeChannelAddress(const char16_t* scheme, const char16_t* host, const char16_t* path)
{
    // The path brings its own slash: "/pub1.ogg" comes straight after ":8000".
    return CString(scheme) + u"://" + host + u":8000" + path;
}

CString MakeChannelAddress(const char16_t* path)
{
    return MakeChannelAddress(StreamServerScheme(), StreamServerHost(), path);
}

std::vector<ChannelEntry> BuildChannelCatalogue()
{
    std::vector<ChannelEntry> channels;
    for (const ChannelRow& row : kChannelRows) {
        ChannelEntry entry;
        entry.address = MakeChannelAddress(row.path);
        entry.name = row.name;
        entry.imageId = row.imageId;
        channels.push_back(entry);
    }
    return channels;
}
