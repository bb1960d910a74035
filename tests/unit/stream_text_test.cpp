// What a stream's title may become before it reaches the desktop.
#include "stream/StreamText.h"

#include <gtest/gtest.h>

#include <string>

// Runs CleanStreamText over a table of raw titles, then over very long ones, to fix what it drops,
// what it turns into spaces and where it stops.
TEST(StreamTextTest, ControlCharactersAndBrokenTextAreDroppedAndLengthIsBounded)
{
    const struct {
        const char* what;
        // A std::string, because one title holds a NUL that would end a C string early.
        std::string title;
        std::string clean;
    } cases[] = {
        {"plain", "Artist - Song", "Artist - Song"},
        {"Polish kept whole", "Zażółć gęślą jaźń", "Zażółć gęślą jaźń"},
        {"markup is text", "<b>Bold</b> &amp;", "<b>Bold</b> &amp;"},
        {"line breaks and tabs as spaces", "One\r\nTwo\tThree\n", "One Two Three"},
        {"escape sequences and NUL", std::string("A\x1b[31mB\0C\x7f", 11), "A[31mBC"},
        {"C1 controls and line separators", "A\xc2\x85" "B\xe2\x80\xa8" "C", "ABC"},
        {"broken UTF-8", "A\xff\xc3" "B\xe2\x82", "AB"},
        {"overlong and surrogate forms", "A\xc0\xaf" "B\xed\xa0\x80" "C", "ABC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanStreamText(c.title), c.clean) << c.what;

    // Counted in characters, never cut inside one.
    std::string longTitle;
    for (int i = 0; i < 100000; ++i)
        longTitle += "ż";
    const std::string clean = CleanStreamText(longTitle);
    // Each "ż" takes two bytes in UTF-8, so 256 characters kept make 512 bytes.
    EXPECT_EQ(clean.size(), 256u * 2);
    // Cleaning a cleaned title changes nothing.
    EXPECT_EQ(CleanStreamText(clean), clean);
    EXPECT_EQ(CleanStreamText(std::string(300, 'a'), 10), std::string(10, 'a'));
}
