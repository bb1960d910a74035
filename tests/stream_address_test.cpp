/*
 * Checks how a login and a password become the user information of a stream address, and how an
 * address becomes 8-bit text. Compose runs the path under test: both fields are escaped, then
 * inserted after the scheme; the round-trip test decodes that result again. The last two tests
 * depend on the C locale, which belongs to the whole process, so LocaleGuard switches it and puts
 * it back for the tests that follow.
 */
#include "player/ChannelCatalogue.h"
#include "player/StreamAddress.h"
#include "player/StreamAddressCredentials.h"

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
    // An empty field on either side drops the user information altogether. A percent sign is left
    // as it is, so x%2F/y gives x%2F%2Fy: only the bare slash is replaced.
    const CompositionCase cases[] = {
        {"empty password: no user information", u"bar/7", u"", "http://h:8000/pub1.ogg"},
        {"empty login: no user information", u"", u"P", "http://h:8000/pub1.ogg"},
        {"slash of the login escaped", u"bar/7", u"P", "http://bar%2F7:P@h:8000/pub1.ogg"},
        {"colon of the login kept", u"a:b", u"P", "http://a:b:P@h:8000/pub1.ogg"},
        {"every slash escaped", u"a/b/c", u"P", "http://a%2Fb%2Fc:P@h:8000/pub1.ogg"},
        {"escaped text kept, slash beside it escaped", u"x%2F/y", u"P", "http://x%2F%2Fy:P@h:8000/pub1.ogg"},
        {"spaces only count as text", u"  ", u" ", "http://  : @h:8000/pub1.ogg"},
        {"percent and letters unchanged", u"Łukasz%", u"zażółć%", "http://Łukasz%:zażółć%@h:8000/pub1.ogg"},
        {"password delimiters escaped", u"bar", u"a/b?c#d@e", "http://bar:a%2Fb%3Fc%23d%40e@h:8000/pub1.ogg"},
        {"login delimiters escaped", u"x?y#z@w", u"P", "http://x%3Fy%23z%40w:P@h:8000/pub1.ogg"},
        {"colon of the password kept", u"bar", u"p:q", "http://bar:p:q@h:8000/pub1.ogg"},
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

// What the engine finally decodes must be what the subscriber typed.
TEST(StreamAddress, EngineRecoversTheTypedCredentials)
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
    };
    for (const auto& c : cases) {
        const std::string composed = Compose(u"http://127.0.0.1:8000/pub1.ogg", c.login, c.password);
        const AddressCredentials credentials = CredentialsFromAddress(composed);
        // Stops the test here, since without credentials the comparisons below would say nothing.
        ASSERT_TRUE(credentials.present) << composed;
        EXPECT_EQ(credentials.login, c.expectedLogin) << composed;
        EXPECT_EQ(credentials.password, c.expectedPassword) << composed;
        EXPECT_NE(composed.find("@127.0.0.1:8000/pub1.ogg"), std::string::npos) << composed;
    }
}

class LocaleGuard {
public:
    // The name is copied into a string before the body changes the locale, because a later
    // setlocale call may overwrite the text the returned pointer refers to.
    explicit LocaleGuard(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        m_active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleGuard() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

TEST(StreamAddress, EightBitFormUnderUtf8Locale)
{
    LocaleGuard locale("C.UTF-8");
    ASSERT_TRUE(locale.active());
    // The d is written \x64 because a hex escape takes in every hex digit after it: \xB3d would be
    // read as one number.
    EXPECT_EQ(AddressTo8Bit(u"http://Łódź:hasło@h/€"), "http://\xC5\x81\xC3\xB3\x64\xC5\xBA:has\xC5\x82o@h/\xE2\x82\xAC");
    // This character is a surrogate pair in UTF-16 and must come out as one sequence of four
    // bytes, not as two halves.
    EXPECT_EQ(AddressTo8Bit(u"http://h/\U0001F3B5"), "http://h/\xF0\x9F\x8E\xB5");
    EXPECT_EQ(AddressTo8Bit(u""), "");
}

TEST(StreamAddress, EightBitFormUnderCLocaleUsesSubstitutes)
{
    LocaleGuard locale("C");
    ASSERT_TRUE(locale.active());
    const std::string converted = AddressTo8Bit(u"http://a:\u00e9\u0142\u4e2d@h/x");
    // ASCII passes unchanged; each other character becomes a best-fit letter or "?".
    EXPECT_EQ(converted.substr(0, 9), "http://a:");
    EXPECT_EQ(converted.substr(converted.size() - 4), "@h/x");
    const std::string substitutes = converted.substr(9, converted.size() - 13);
    EXPECT_EQ(substitutes.size(), 3u) << substitutes;
    // Read as unsigned, since a byte above 0x7F in a signed char is negative and would pass the
    // comparison.
    for (unsigned char c : substitutes)
        EXPECT_LT(c, 0x80) << substitutes;
    EXPECT_EQ(substitutes.back(), '?');
}
