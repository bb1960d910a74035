/*
 * Turns a login or password typed as UTF-16 into percent-encoded ASCII for a stream address, and
 * turns escaped text back into bytes. Encoding takes one code point at a time and writes straight
 * into a single reserved string; decoding works byte by byte and keeps malformed escapes as they
 * are. Splitting a whole address is left to StreamUrl, whose parts are copied into the result.
 * Nothing is kept between calls.
 */
#include "stream/StreamAddressCredentials.h"

#include "stream/StreamUrl.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The digit's value from 0 to 15, or -1 for anything else, which callers use to tell an escape
// from a plain percent sign.
int HexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool Unreserved(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Code point at index (advanced past it); an unpaired surrogate reads as U+FFFD.
char32_t NextCodePoint(std::u16string_view text, std::size_t& index)
{
    const char16_t unit = text[index++];
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and index moves by two.
    if (unit >= 0xD800 && unit <= 0xDBFF && index < text.size() && text[index] >= 0xDC00 && text[index] <= 0xDFFF)
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[index++]) - 0xDC00);
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return 0xFFFD;
    return unit;
}

void AppendEscaped(std::string& out, unsigned char byte)
{
    out.push_back('%');
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

// The UTF-8 bytes of one code point, each escaped; no UTF-8 copy of the text is made.
void AppendEscapedUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        AppendEscaped(out, static_cast<unsigned char>(c));
    } else if (c < 0x800) {
        AppendEscaped(out, static_cast<unsigned char>(0xC0 | (c >> 6)));
        AppendEscaped(out, static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC comes here and gives the bytes E2, 82 and AC, written as %E2%82%AC.
        AppendEscaped(out, static_cast<unsigned char>(0xE0 | (c >> 12)));
        AppendEscaped(out, static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        AppendEscaped(out, static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else {
        AppendEscaped(out, static_cast<unsigned char>(0xF0 | (c >> 18)));
        AppendEscaped(out, static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
        AppendEscaped(out, static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        AppendEscaped(out, static_cast<unsigned char>(0x80 | (c & 0x3F)));
    }
}

bool StartsEscape(std::u16string_view text, std::size_t index)
{
    return index + 2 < text.size() && text[index] == u'%' && HexValue(text[index + 1]) >= 0 &&
           HexValue(text[index + 2]) >= 0;
}

} // namespace

std::string EncodeUserInfo(std::u16string_view text, UserInfoField field)
{
    // Nine characters per unit are enough: one unit makes at most three escaped bytes, and a
    // surrogate pair makes four, 12 characters against 18 reserved.
    std::string encoded;
    // Room for the longest escaping up front: growing would leave copies behind.
    encoded.reserve(text.size() * 9);
    for (std::size_t i = 0; i < text.size();) {
        const bool login = field == UserInfoField::Login;
        // A typed %40 stays %40 in a login, while in a password its percent sign is escaped too,
        // giving %2540.
        if (login && StartsEscape(text, i)) {
            encoded.push_back(static_cast<char>(text[i]));
            encoded.push_back(static_cast<char>(text[i + 1]));
            encoded.push_back(static_cast<char>(text[i + 2]));
            i += 3;
            continue;
        }
        const char32_t c = NextCodePoint(text, i);
        if (Unreserved(c) || (login && c == U':'))
            encoded.push_back(static_cast<char>(c));
        else
            AppendEscapedUtf8(encoded, c);
    }
    return encoded;
}

std::string PercentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A cut-off escape such as a final "%4" is kept. %2F gives 2 * 16 + 15 = 47, the slash.
        // Decoded output is not read again, so %2541 becomes %41 and not A.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(static_cast<unsigned char>(text[i + 1]));
            const int low = HexValue(static_cast<unsigned char>(text[i + 2]));
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

AddressCredentials CredentialsFromAddress(const std::string& address)
{
    AddressCredentials result;
    const StreamUrl parsed(address);
    // present stays false here, which sets an address without user information apart from one with
    // an empty login.
    if (!parsed.HasUserInfo())
        return result;
    result.login = parsed.Login();
    result.password = parsed.Password();
    result.present = true;
    return result;
}
