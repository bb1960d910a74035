#pragma once
#include <string>

// Login and password carried as user information in an address, percent-decoded.
struct AddressCredentials {
    std::string login;
    std::string password;
    bool present = false;
};

AddressCredentials CredentialsFromAddress(const std::string& address);
