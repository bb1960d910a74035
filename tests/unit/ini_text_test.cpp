// Settings files that once read back differently after being written: each is
// read, written and read again, and must give the same texts both times.
#include "platform/detail/IniText.h"

#include <gtest/gtest.h>

#include <string>

using platform::detail::FormatIni;
using platform::detail::IniValues;
using platform::detail::ParseIni;

namespace {

// Writes each UTF-16 unit as a decimal number followed by a space, so "A" becomes "65 ". Failure
// messages can then show units that do not print, such as U+FFFE as 65534.
std::string Hex(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += std::to_string(static_cast<unsigned>(c)) + " ";
    return out;
}

} // namespace

TEST(IniTextTest, TextsReadBackAsTheyWereWritten)
{
    // Keys are the group and the name joined by a slash. In the file text \177776 is octal for
    // 65534, which is U+FFFE. The last file contains a null character, so its length is passed
    // explicitly, or the string would end there.
    const struct {
        const char* what;
        std::string file;
        std::u16string key;
        std::u16string text;
    } cases[] = {
        {"a group named general in lower case, unclosed (found by fuzzing)", std::string("[%general\n$="),
         u"general/$", u""},
        {"a group named general in lower case", "[%general]\nx=1\n", u"general/x", u"1"},
        {"a group named GENERAL", "[%GENERAL]\nx=1\n", u"GENERAL/x", u"1"},
        {"a text beginning with U+FFFE", "[P]\nC=\\177776x\n", u"P/C", u"\xFFFEx"},
        {"a text beginning with U+FEFF in UTF-8", "[P]\nB=\xEF\xBB\xBFx\n", u"P/B", u"\xFEFFx"},
        {"a quoted text of U+FEFF alone", "[P]\nB=\"\\xfeff\"\n", u"P/B", u"\xFEFF"},
        {"U+FFFE after a character escape (found by fuzzing)",
         std::string("[Player]\nTitle=\"  spaced, \\\"n=qlistener\nChal]\n"
                     "Lkgon=listetr\0jic\\777777777777777776x41=101\nSo\nSound%20Value",
                     106),
         u"Player/Lkgon", std::u16string(u"listetr\0jic\xFFFEx41=101", 19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const IniValues read = ParseIni(c.file);
        // Has to stop the test, because at() throws for a key that is not there.
        ASSERT_EQ(read.count(c.key), 1u);
        EXPECT_TRUE(read.at(c.key).isText);
        EXPECT_EQ(Hex(read.at(c.key).text), Hex(c.text));

        const IniValues again = ParseIni(FormatIni(read));
        // Equal sizes, together with finding every first key in the second result, mean that no
        // entry was lost or added on the way.
        ASSERT_EQ(again.size(), read.size());
        for (const auto& [key, value] : read) {
            ASSERT_EQ(again.count(key), 1u) << Hex(key);
            EXPECT_EQ(Hex(again.at(key).text), Hex(value.text)) << Hex(key);
        }
    }
}
