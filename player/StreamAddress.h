#pragma once
#include "platform/CString.h"

#include <string>

// Login and password travel as URL user information, built from the UTF-8
// bytes of what was typed whatever the locale, and percent-encoded so that the
// server receives exactly that text (player/StreamAddressCredentials.h has the
// rules). Both results are ASCII.
CString PrepareLoginForAddress(const CString& login);
CString PreparePasswordForAddress(const CString& password);

// The address with "login:password@" inserted after "://"; unchanged when either
// text is empty or the address has no "://".
CString InsertUserInfo(const CString& address, const CString& login, const CString& password);

// The address in the 8-bit form the engine takes: UTF-8 on this system.
std::string AddressTo8Bit(const CString& address);

// Overwrite a copy of a secret with zeros, then empty it.
void WipeText(CString& text);
void WipeText(std::string& text);
