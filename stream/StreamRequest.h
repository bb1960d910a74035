#pragma once
#include <string>

// What curl is given for a channel's address: the address without its user
// information, and the login and password decoded from it, exactly as typed.
struct StreamRequest {
    std::string url;
    std::string login;
    std::string password;
    bool credentials = false;

    static StreamRequest For(const std::string& address);
};

// Whether two addresses share scheme, host and port: a redirect is followed
// only then, so the credentials never reach anyone else.
bool SameStreamOrigin(const std::string& from, const std::string& to);
