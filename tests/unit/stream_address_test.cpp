#include "player/ChannelCatalogue.h"
#include "tests/support/LocaleGuard.h"
#include "player/StreamAddress.h"
#include "stream/StreamAddressCredentials.h"
#include "stream/StreamUrl.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

std::string Compose(const char16_t* address, const char16_t* login, const char16_t* password)
{
    return ToUtf8(InsertUserInfo(address, PrepareLoginForAddress(login), PreparePasswordForAddress(password)));
}

struct CompositionCase {
    const char* what;
    const char16_t* login;
    const char16_t* password;
    const char* expected;
};

} // namespace

TEST(StreamAddress, ComposesUserInformation)
{
    const CompositionCase cases[] = {
        {"empty password: no user information", u"bar/7", u"", "http://h:8000/pub1.ogg"},
        {"empty login: no user information", u"", u"P", "http://h:8000/pub1.ogg"},
        {"slash of the login escaped", u"bar/7", u"P", "http://bar%2F7:P@h:8000/pub1.ogg"},
        {"colon of the login kept", u"a:b", u"P", "http://a:b:P@h:8000/pub1.ogg"},
        {"every slash escaped", u"a/b/c", u"P", "http://a%2Fb%2Fc:P@h:8000/pub1.ogg"},
        {"escape typed in the login kept, slash beside it escaped", u"x%2F/y", u"P", "http://x%2F%2Fy:P@h:8000/pub1.ogg"},
        {"lower-case escape typed in the login kept", u"x%2fy", u"P", "http://x%2fy:P@h:8000/pub1.ogg"},
        {"spaces only count as text", u"  ", u" ", "http://%20%20:%20@h:8000/pub1.ogg"},
        {"percent not starting an escape: escaped in both", u"50%off", u"100%", "http://50%25off:100%25@h:8000/pub1.ogg"},
        {"percent of the password always escaped", u"bar", u"ab%41", "http://bar:ab%2541@h:8000/pub1.ogg"},
        {"lone percent", u"%", u"%", "http://%25:%25@h:8000/pub1.ogg"},
        {"non-ASCII as escaped UTF-8", u"Łukasz", u"zażółć", "http://%C5%81ukasz:za%C5%BC%C3%B3%C5%82%C4%87@h:8000/pub1.ogg"},
        {"character beyond the basic plane", u"a", u"\U0001F3B5", "http://a:%F0%9F%8E%B5@h:8000/pub1.ogg"},
        {"unpaired surrogate as U+FFFD", u"a", u"x\xD800y", "http://a:x%EF%BF%BDy@h:8000/pub1.ogg"},
        {"password delimiters escaped", u"bar", u"a/b?c#d@e", "http://bar:a%2Fb%3Fc%23d%40e@h:8000/pub1.ogg"},
        {"login delimiters escaped", u"x?y#z@w", u"P", "http://x%3Fy%23z%40w:P@h:8000/pub1.ogg"},
        {"colon of the password escaped", u"bar", u"p:q", "http://bar:p%3Aq@h:8000/pub1.ogg"},
        {"unreserved characters as typed", u"A-z_0.9~", u"A-z_0.9~", "http://A-z_0.9~:A-z_0.9~@h:8000/pub1.ogg"},
        {"sub-delimiters and the rest of ASCII escaped", u"+", u"\"<>\\^`{|}!$&'()*,;=[]",
         "http://%2B:%22%3C%3E%5C%5E%60%7B%7C%7D%21%24%26%27%28%29%2A%2C%3B%3D%5B%5D@h:8000/pub1.ogg"},
    };
    for (const CompositionCase& c : cases)
        EXPECT_EQ(Compose(u"http://h:8000/pub1.ogg", c.login, c.password), c.expected) << c.what;
}

TEST(StreamAddress, FieldsAreNotChangedByPreparation)
{
    const CString login = u"a/b";
    const CString prepared = PrepareLoginForAddress(login);
    EXPECT_EQ(ToUtf8(login), "a/b");
    EXPECT_EQ(ToUtf8(prepared), "a%2Fb");
}

TEST(StreamAddress, UserInformationFollowsTheSchemeOnEveryChannel)
{
    for (const ChannelEntry& channel : BuildChannelCatalogue()) {
        const std::string address = ToUtf8(channel.address);
        const std::string composed = ToUtf8(InsertUserInfo(channel.address, u"bar%2F7", u"pw"));
        EXPECT_EQ(composed, "http://bar%2F7:pw@" + address.substr(7));
    }
}

TEST(StreamAddress, AddressWithoutSchemeSeparatorIsLeftAlone)
{
    EXPECT_EQ(ToUtf8(InsertUserInfo(u"pub1.ogg", u"a", u"b")), "pub1.ogg");
}

// Our decoder gives back exactly the UTF-8 of what was typed (the login's typed
// escapes decoded); what the engine itself decodes is proven on the wire in
// playback_credentials_test.
TEST(StreamAddress, DecoderRecoversTheTypedCredentials)
{
    const struct {
        const char16_t* login;
        const char16_t* password;
        const char* expectedLogin;
        const char* expectedPassword;
    } cases[] = {
        {u"bar/7", u"demo@pass", "bar/7", "demo@pass"},
        {u"a/b?c", u"x#y/z@", "a/b?c", "x#y/z@"},
        {u"plain", u"p:q", "plain", "p:q"},
        {u"50%off", u"50%off", "50%off", "50%off"},
        {u"ab%41", u"ab%41", "abA", "ab%41"},
        {u"pa%25ss", u"pa%25ss", "pa%ss", "pa%25ss"},
        {u"x%2Fy", u"100%", "x/y", "100%"},
        {u"pub-kraków", u"zażółć", "pub-krak\xC3\xB3w", "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
        {u"sp ace", u"\"<>\\^`{|}", "sp ace", "\"<>\\^`{|}"},
    };
    for (const char* locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        for (const auto& c : cases) {
            const std::string composed = Compose(u"http://127.0.0.1:8000/pub1.ogg", c.login, c.password);
            const AddressCredentials credentials = CredentialsFromAddress(composed);
            ASSERT_TRUE(credentials.present) << composed;
            EXPECT_EQ(credentials.login, c.expectedLogin) << composed << " in " << locale;
            EXPECT_EQ(credentials.password, c.expectedPassword) << composed << " in " << locale;
            EXPECT_NE(composed.find("@127.0.0.1:8000/pub1.ogg"), std::string::npos) << composed;
            EXPECT_EQ(StreamUrl(composed).Host(), "127.0.0.1") << composed;
        }
    }
    std::setlocale(LC_ALL, "C");
}

TEST(StreamAddress, EightBitFormUnderUtf8Locale)
{
    LocaleGuard locale("C.UTF-8");
    ASSERT_TRUE(locale.active());
    EXPECT_EQ(AddressTo8Bit(u"http://Łódź:hasło@h/€"), "http://\xC5\x81\xC3\xB3\x64\xC5\xBA:has\xC5\x82o@h/\xE2\x82\xAC");
    EXPECT_EQ(AddressTo8Bit(u"http://h/\U0001F3B5"), "http://h/\xF0\x9F\x8E\xB5");
    EXPECT_EQ(AddressTo8Bit(u""), "");
}

TEST(StreamAddress, EightBitFormIsUtf8UnderACLocaleToo)
{
    LocaleGuard locale("C");
    ASSERT_TRUE(locale.active());
    EXPECT_EQ(AddressTo8Bit(u"http://a:\u00e9\u0142\u4e2d@h/x"), "http://a:\xC3\xA9\xC5\x82\xE4\xB8\xAD@h/x");
    EXPECT_EQ(AddressTo8Bit(u"http://h/\U0001F3B5"), "http://h/\xF0\x9F\x8E\xB5");
    EXPECT_EQ(AddressTo8Bit(u"a\xDC00" u"b"), "a?b");
}

// Under either locale the composed address is ASCII, so nothing of the
// credentials can change on the way to the engine.
TEST(StreamAddress, ComposedAddressIsAsciiInEveryLocale)
{
    for (const char* name : {"C", "C.UTF-8"}) {
        LocaleGuard locale(name);
        ASSERT_TRUE(locale.active()) << name;
        const std::string address8 = AddressTo8Bit(InsertUserInfo(
            u"http://127.0.0.1:8000/pub1.ogg", PrepareLoginForAddress(u"pub-kraków"), PreparePasswordForAddress(u"zażółć?")));
        EXPECT_EQ(address8, "http://pub-krak%C3%B3w:za%C5%BC%C3%B3%C5%82%C4%87%3F@127.0.0.1:8000/pub1.ogg") << name;
    }
}
