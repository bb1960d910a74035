#pragma once
// The one encoder and the one decoder of the user information that carries the
// subscriber's login and password inside a stream address.
#include <string>
#include <string_view>

// Which field a text goes into: the login keeps escapes the user already typed.
enum class UserInfoField { Login, Password };

// Percent-encodes the UTF-8 bytes of a UTF-16 text (an unpaired surrogate
// counts as U+FFFD) for the user information: every byte outside the URL's
// unreserved set becomes "%XX" (upper-case hex). In a login, a "%" that already
// starts a two-hex-digit escape and a ":" stay as typed. The result is ASCII.
std::string EncodeUserInfo(std::u16string_view text, UserInfoField field);

// Every "%XX" escape turned back into its byte; anything else kept.
std::string PercentDecode(std::string_view text);

// Login and password carried as user information in an address, percent-decoded;
// none from an address curl cannot read.
struct AddressCredentials {
    std::string login;
    std::string password;
    bool present = false;
};

AddressCredentials CredentialsFromAddress(const std::string& address);
