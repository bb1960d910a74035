/*
 * Searches, edits and formats UTF-16 text and converts it to and from UTF-8. Formatting takes a
 * detour through UTF-8, because the C library's formatter works on char, and comes back through
 * FromUtf8.
 */
#include "platform/CString.h"

#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <cstdarg>
#include <cstdio>
#include <vector>

int CString::Find(const char16_t* sub, int start) const
{
    // A start equal to the length is allowed: only an empty sub is found there.
    if (start < 0 || start > GetLength())
        return -1;
    const auto pos = m_text.find(sub, static_cast<std::size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Replace(const char16_t* oldText, const char16_t* newText)
{
    const std::u16string from(oldText ? oldText : u"");
    const std::u16string to(newText ? newText : u"");
    // An empty pattern matches at every position, so the loop below would never end.
    if (from.empty())
        return 0;
    int count = 0;
    std::size_t pos = 0;
    while ((pos = m_text.find(from, pos)) != std::u16string::npos) {
        m_text.replace(pos, from.size(), to);
        // Steps over the inserted text so that it is not searched again: replacing "a" with "aa"
        // in "aba" gives "aabaa" and a count of 2.
        pos += to.size();
        ++count;
    }
    return count;
}

int CString::Insert(int index, const char16_t* text)
{
    if (index < 0)
        index = 0;
    if (index > GetLength())
        index = GetLength();
    m_text.insert(static_cast<std::size_t>(index), text ? text : u"");
    return GetLength();
}

void CString::Format(const char16_t* format, ...)
{
    const std::string narrowFormat = QString::fromUtf16(format).toStdString();
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it gets a copy and the writing pass still
    // starts at the first argument.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, narrowFormat.c_str(), copy);
    va_end(copy);
    std::vector<char> buffer(needed > 0 ? static_cast<std::size_t>(needed) + 1 : 1, '\0');
    if (needed > 0)
        std::vsnprintf(buffer.data(), buffer.size(), narrowFormat.c_str(), args);
    va_end(args);
    *this = FromUtf8(buffer.data());
}

// A leading U+FEFF (or U+FFFE) is text here, not a byte order mark to drop:
// these convert pieces of text, and a piece may begin with one.
std::string ToUtf8(const CString& text)
{
    return QStringView(text.str()).toUtf8().toStdString();
}

CString FromUtf8(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return CString(decoded.toStdU16String());
}
