#include "platform/CodePage.h"

#include <string>

namespace {

// Code point at index (advanced past it); an unpaired surrogate reads as "?".
char32_t NextCodePoint(const char16_t* text, size_t length, size_t& index, bool& substituted)
{
    const char16_t unit = text[index++];
    if (unit >= 0xD800 && unit <= 0xDBFF && index < length && text[index] >= 0xDC00 && text[index] <= 0xDFFF)
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[index++]) - 0xDC00);
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        substituted = true;
        return U'?';
    }
    return unit;
}

int Utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void PutUtf8(char32_t c, char* out)
{
    switch (Utf8Length(c)) {
    case 1:
        out[0] = static_cast<char>(c);
        break;
    case 2:
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    case 3:
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    default:
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    }
}

} // namespace

// A Windows thread's ANSI code page has no counterpart on Linux: the text every
// consumer here takes (the media engine included) is UTF-8 whatever the process
// locale, so CP_THREAD_ACP converts to UTF-8 like CP_UTF8, and nothing is lost
// or replaced under a C locale.
int WideCharToMultiByte(UINT, DWORD, LPCWSTR wide, int wideLength, LPSTR multi, int multiSize,
                        LPCSTR, BOOL* usedDefaultChar)
{
    if (usedDefaultChar)
        *usedDefaultChar = FALSE;
    if (!wide || wideLength == 0 || wideLength < -1 || multiSize < 0)
        return 0;
    const bool withTerminator = wideLength == -1;
    const size_t length = withTerminator ? std::char_traits<char16_t>::length(wide) : static_cast<size_t>(wideLength);
    bool substituted = false;
    size_t needed = withTerminator ? 1 : 0;
    for (size_t i = 0; i < length;)
        needed += static_cast<size_t>(Utf8Length(NextCodePoint(wide, length, i, substituted)));
    if (multiSize == 0)
        return static_cast<int>(needed);
    if (!multi || static_cast<size_t>(multiSize) < needed)
        return 0;
    char* out = multi;
    for (size_t i = 0; i < length;) {
        const char32_t c = NextCodePoint(wide, length, i, substituted);
        PutUtf8(c, out);
        out += Utf8Length(c);
    }
    if (withTerminator)
        *out = '\0';
    if (usedDefaultChar)
        *usedDefaultChar = substituted ? TRUE : FALSE;
    return static_cast<int>(needed);
}
