#include "stream/StreamRequest.h"

#include "stream/StreamUrl.h"

StreamRequest StreamRequest::For(const std::string& address)
{
    StreamRequest request;
    const StreamUrl parsed(address);
    // An address curl cannot read leaves nothing to send, so none of it goes out.
    if (!parsed.Valid())
        return request;
    request.url = parsed.WithoutUserInfo();
    request.credentials = parsed.HasUserInfo();
    request.login = parsed.Login();
    request.password = parsed.Password();
    return request;
}
