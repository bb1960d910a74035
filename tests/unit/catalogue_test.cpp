/*
 * Checks the list of channels the player offers and the way their stream addresses are put
 * together. The list is compared row by row with a fixed table, while scheme and host come from
 * the same functions the catalogue uses, so the table holds whatever server the build names. A
 * last test hands MakeChannelAddress its parts directly, so both schemes are covered in any one
 * build.
 */
#include "player/ChannelCatalogue.h"

#include <gtest/gtest.h>

TEST(ChannelCatalogue, HasTheTenChannelsInListOrder)
{
    struct Expected {
        const char16_t* name;
        const char16_t* path;
        int imageId;
    };
    const Expected expected[] = {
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
    const std::vector<ChannelEntry> channels = BuildChannelCatalogue();
    // Must stop the test on a mismatch, since the loop below indexes the table by the catalogue's
    // rows.
    ASSERT_EQ(channels.size(), std::size(expected));
    const CString prefix = CString(StreamServerScheme()) + u"://" + StreamServerHost() + u":8000";
    for (std::size_t row = 0; row < channels.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ToUtf8(channels[row].name), ToUtf8(expected[row].name));
        EXPECT_EQ(ToUtf8(channels[row].address), ToUtf8(prefix + expected[row].path));
        EXPECT_EQ(channels[row].imageId, expected[row].imageId);
    }
}

TEST(ChannelCatalogue, LastRowKeepsTheCapitalOfItsPath)
{
    const std::string address = ToUtf8(BuildChannelCatalogue().at(9).address);
    // The compared tail has 14 characters: the slash, nine letters and ".ogg". Paths can be
    // case-sensitive on a server, so a lowered capital would name another file.
    EXPECT_EQ(address.substr(address.size() - 14), "/Christmas.ogg");
}

TEST(ChannelCatalogue, EveryAddressUsesTheBuildTimeSchemeAndHost)
{
    EXPECT_EQ(ToUtf8(StreamServerHost()), QUORVANE_STREAM_HOST);
    const std::string scheme = ToUtf8(StreamServerScheme());
    EXPECT_TRUE(scheme == "http" || scheme == "https") << scheme;
    for (const ChannelEntry& channel : BuildChannelCatalogue())
        EXPECT_EQ(ToUtf8(channel.address).rfind(scheme + "://" + QUORVANE_STREAM_HOST + ":8000/", 0), 0u)
            << ToUtf8(channel.address);
}

TEST(ChannelCatalogue, AnAddressCarriesTheSchemeItIsMadeWith)
{
    const struct {
        const char16_t* scheme;
        const char16_t* host;
        const char16_t* path;
        const char* address;
    } cases[] = {
        {u"http", u"127.0.0.1", u"/pub1.ogg", "http://127.0.0.1:8000/pub1.ogg"},
        {u"https", u"127.0.0.1", u"/pub1.ogg", "https://127.0.0.1:8000/pub1.ogg"},
        {u"https", u"stream.example.net", u"/Christmas.ogg", "https://stream.example.net:8000/Christmas.ogg"},
        {u"http", u"stream.example.net", u"/chillout_lux.ogg", "http://stream.example.net:8000/chillout_lux.ogg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(MakeChannelAddress(c.scheme, c.host, c.path)), c.address);
    // The short form must fill in the build's own scheme and host.
    EXPECT_EQ(ToUtf8(MakeChannelAddress(u"/pub2.ogg")),
              ToUtf8(MakeChannelAddress(StreamServerScheme(), StreamServerHost(), u"/pub2.ogg")));
}
