/*
 * Encodes a typed login and password, splices them into a stream address and converts that address
 * to 8-bit text. InsertUserInfo does no encoding itself, so its login and password must already
 * have come through the Prepare functions: a raw '/' or '@' in them could shift where the host
 * begins. The returned strings still hold the secret, and WipeText is there to clear them.
 */
#include "player/StreamAddress.h"

#include "platform/CodePage.h"
#include "platform/SecureMemory.h"
#include "stream/StreamAddressCredentials.h"

#include <vector>

namespace {

CString Widened(std::string ascii)
{
    std::u16string wide;
    wide.reserve(ascii.size());
    for (char c : ascii)
        wide.push_back(static_cast<unsigned char>(c));
    // The parameter is this function's own copy, wiped here because it holds the encoded secret.
    WipeText(ascii);
    return CString(std::move(wide));
}

} // namespace

CString PrepareLoginForAddress(const CString& login)
{
    return Widened(EncodeUserInfo(login.str(), UserInfoField::Login));
}

CString PreparePasswordForAddress(const CString& password)
{
    return Widened(EncodeUserInfo(password.str(), UserInfoField::Password));
}

CString InsertUserInfo(const CString& address, const CString& login, const CString& password)
{
    if (login.IsEmpty() || password.IsEmpty() || address.Find(u"://") < 0)
        return address;
    const int insertAt = address.Find(u"://") + 3;
    // Built once at its final size, so that no partial copy of the secret is left behind.
    std::u16string composed;
    composed.reserve(static_cast<std::size_t>(address.GetLength() + login.GetLength() + password.GetLength()) + 2);
    composed.append(address.str(), 0, static_cast<std::size_t>(insertAt));
    composed.append(login.str());
    composed.push_back(u':');
    composed.append(password.str());
    composed.push_back(u'@');
    composed.append(address.str(), static_cast<std::size_t>(insertAt), std::u16string::npos);
    return CString(std::move(composed));
}

// The conversion asks for the thread's code page, which the platform gives as
// UTF-8 whatever the locale (platform/CodePage.h): the engine takes UTF-8 text.
std::string AddressTo8Bit(const CString& address)
{
    const int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, address, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator, so 1 means empty text and 0 a failure; "abc" needs 4 and
    // is cut back to 3 below.
    if (needed <= 1)
        return std::string();
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, address, -1, bytes.data(), needed, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(needed - 1));
    return bytes;
}

void WipeText(CString& text)
{
    // Zero first, then empty: the length says how much to overwrite.
    SecureZeroMemory(text.GetBuffer(), static_cast<std::size_t>(text.GetLength()) * sizeof(char16_t));
    text.Empty();
}

void WipeText(std::string& text)
{
    SecureZeroMemory(text.data(), text.size());
    text.clear();
}
