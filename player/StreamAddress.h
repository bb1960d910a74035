#pragma once
#include "platform/CString.h"

#include <string>

// Login and password travel as URL user information. Characters that would end
// the user information early ("/", "?", "#", "@") are percent-encoded; the engine
// decodes them, so the server receives what the subscriber typed. Everything
// else goes in unchanged.
CString PrepareLoginForAddress(const CString& login);
CString PreparePasswordForAddress(const CString& password);

// The address with "login:password@" inserted after "://"; unchanged when either
// text is empty or the address has no "://".
CString InsertUserInfo(const CString& address, const CString& login, const CString& password);

// The address in the 8-bit form the engine takes (the process locale's code set).
std::string AddressTo8Bit(const CString& address);
