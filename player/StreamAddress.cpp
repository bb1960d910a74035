#include "player/StreamAddress.h"

#include "platform/CodePage.h"

#include <vector>

namespace {

CString EscapeUserInfoDelimiters(CString text)
{
    text.Replace(u"/", u"%2F");
    text.Replace(u"?", u"%3F");
    text.Replace(u"#", u"%23");
    text.Replace(u"@", u"%40");
    return text;
}

} // namespace

CString PrepareLoginForAddress(const CString& login)
{
    return EscapeUserInfoDelimiters(login);
}

CString PreparePasswordForAddress(const CString& password)
{
    return EscapeUserInfoDelimiters(password);
}

CString InsertUserInfo(const CString& address, const CString& login, const CString& password)
{
    CString composed = address;
    if (login.IsEmpty() || password.IsEmpty())
        return composed;
    const int scheme = composed.Find(u"://");
    if (scheme < 0)
        return composed;
    composed.Insert(scheme + 3, login + u":" + password + u"@");
    return composed;
}

std::string AddressTo8Bit(const CString& address)
{
    const int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, address, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::vector<char> bytes(static_cast<std::size_t>(needed));
    WideCharToMultiByte(CP_THREAD_ACP, 0, address, -1, bytes.data(), needed, nullptr, nullptr);
    return std::string(bytes.data());
}
