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
    ASSERT_EQ(channels.size(), std::size(expected));
    const CString prefix = CString(u"http://") + StreamServerHost() + u":8000";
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
    EXPECT_EQ(address.substr(address.size() - 14), "/Christmas.ogg");
}

TEST(ChannelCatalogue, EveryAddressUsesTheBuildTimeHost)
{
    EXPECT_EQ(ToUtf8(StreamServerHost()), QUORVANE_STREAM_HOST);
    for (const ChannelEntry& channel : BuildChannelCatalogue())
        EXPECT_EQ(ToUtf8(channel.address).rfind(std::string("http://") + QUORVANE_STREAM_HOST + ":8000/", 0), 0u)
            << ToUtf8(channel.address);
}
