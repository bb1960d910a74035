#include "platform/CodePage.h"

#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>

namespace {

// The "thread's ANSI code page" on Linux is the code set of the process locale
// (LC_CTYPE); glibc's //TRANSLIT gives the best-fit substitutes.
std::string ConvertCodePoint(iconv_t converter, char32_t codePoint)
{
    char32_t in[1] = {codePoint};
    char out[16];
    char* inPtr = reinterpret_cast<char*>(in);
    size_t inLeft = sizeof(in);
    char* outPtr = out;
    size_t outLeft = sizeof(out);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return "?";
    iconv(converter, nullptr, nullptr, &outPtr, &outLeft);
    std::string result(out, static_cast<size_t>(outPtr - out));
    return result.empty() ? "?" : result;
}

std::u32string DecodeUtf16(const char16_t* text, size_t length)
{
    std::u32string codePoints;
    for (size_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            codePoints.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            codePoints.push_back(U'?');
        } else {
            codePoints.push_back(unit);
        }
    }
    return codePoints;
}

std::string ToProcessCodeSet(const std::u32string& codePoints)
{
    const std::string target = std::string(nl_langinfo(CODESET)) + "//TRANSLIT";
    iconv_t converter = iconv_open(target.c_str(), "UTF-32LE");
    std::string result;
    for (char32_t cp : codePoints) {
        if (cp < 0x80) {
            result.push_back(static_cast<char>(cp));
        } else if (converter == reinterpret_cast<iconv_t>(-1)) {
            result.push_back('?');
        } else {
            result += ConvertCodePoint(converter, cp);
        }
    }
    if (converter != reinterpret_cast<iconv_t>(-1))
        iconv_close(converter);
    return result;
}

} // namespace

int WideCharToMultiByte(UINT, DWORD, LPCWSTR wide, int wideLength, LPSTR multi, int multiSize,
                        LPCSTR, BOOL* usedDefaultChar)
{
    if (usedDefaultChar)
        *usedDefaultChar = FALSE;
    if (!wide || wideLength == 0 || wideLength < -1 || multiSize < 0)
        return 0;
    const bool withTerminator = wideLength == -1;
    const size_t length = withTerminator ? std::char_traits<char16_t>::length(wide) : static_cast<size_t>(wideLength);
    std::string bytes = ToProcessCodeSet(DecodeUtf16(wide, length));
    if (withTerminator)
        bytes.push_back('\0');
    const int needed = static_cast<int>(bytes.size());
    if (multiSize == 0)
        return needed;
    if (!multi || multiSize < needed)
        return 0;
    std::memcpy(multi, bytes.data(), bytes.size());
    return needed;
}
