// Addresses as the user or a settings file may give them, and the login and
// password they carry: decoding never fails, and a password encoded into an
// address comes back out of it byte for byte.
#include "FuzzCheck.h"
#include "stream/StreamAddressCredentials.h"
#include "stream/StreamRequest.h"
#include "stream/StreamUrl.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-8 of UTF-16, an unpaired surrogate as U+FFFD.
std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string address(reinterpret_cast<const char*>(data), size);
    const AddressCredentials credentials = CredentialsFromAddress(address);
    if (!credentials.present)
        Require(credentials.login.empty() && credentials.password.empty());
    (void)PercentDecode(address);

    // Cutting the user information out, or putting another host in, leaves
    // an address curl reads alike, and one it refuses gives nothing to send.
    const StreamUrl url(address);
    if (url.Valid()) {
        Require(!url.Host().empty() && url.Port() > 0 && url.Port() <= 65535 && url.SameOrigin(url));
        const StreamUrl cut(url.WithoutUserInfo());
        Require(cut.Valid() && !cut.HasUserInfo() && cut.SameOrigin(url));
        const StreamUrl moved(url.WithHost("relay.example"));
        Require(moved.Valid() && moved.Host() == "relay.example" && moved.Scheme() == url.Scheme() &&
                moved.Port() == url.Port());
    } else {
        Require(!url.HasUserInfo() && StreamRequest::For(address).url.empty());
    }

    // The same bytes as UTF-16 text typed into the login and password boxes.
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const std::string password = EncodeUserInfo(text, UserInfoField::Password);
    const std::string login = EncodeUserInfo(text, UserInfoField::Login);
    for (char c : password + login)
        Require(static_cast<unsigned char>(c) < 0x80);
    Require(PercentDecode(password) == Utf8(text));
    const AddressCredentials carried =
        CredentialsFromAddress("http://listener:" + password + "@stream.example:8000/channel.ogg");
    Require(carried.present && carried.login == "listener" && carried.password == Utf8(text));
    const StreamUrl carriedUrl("http://" + login + ":" + password + "@stream.example:8000/");
    Require(carriedUrl.Valid() && carriedUrl.Host() == "stream.example" && carriedUrl.Port() == 8000);
    return 0;
}
