#pragma once
#include <string>

// What curl is given for a channel's address: the address without its user
// information, and the login and password decoded from it, exactly as typed;
// an empty address when curl cannot read it.
struct StreamRequest {
    std::string url;
    std::string login;
    std::string password;
    bool credentials = false;

    static StreamRequest For(const std::string& address);
};
