// A server with no room for another listener is told from one that refuses
// the login, by the answers the stream server really gives.
#include "stream/RefusedAnswer.h"

#include <gtest/gtest.h>

// HostFull and LoginRefused get the same status and text; a case may expect both to be false, but
// none expects both to be true. The words of the text decide only on a 403: a 401 is the login's
// even when it says max listeners reached, and a 503 that says too many clients is neither.
TEST(RefusedAnswerTest, AFullServerIsToldFromARefusedLogin)
{
    // The same reason appears in lower case in a body and capitalised in a status line, so
    // matching must ignore case and look through the whole text.
    const struct {
        const char* what;
        long status;
        const char* text; // status line and body
        bool full;
        bool refused;
    } cases[] = {
        {"bad credentials", 401, "HTTP/1.0 401 Authentication Required\r\n You need to authenticate\r\n", false, true},
        {"channel full, reason in the body", 403, "HTTP/1.0 403 Forbidden\r\n max listeners reached", true, false},
        {"channel full, reason in the status line", 403, "HTTP/1.0 403 Max Listeners Reached\r\n", true, false},
        {"server full", 403, "HTTP/1.0 403 Forbidden\r\n Too many clients connected", true, false},
        {"server at its connection limit", 403, "HTTP/1.0 403 Icecast connection limit reached\r\n", true, false},
        {"login already playing elsewhere", 403, "HTTP/1.0 403 Forbidden\r\n Account already in use", false, true},
        {"forbidden with no reason", 403, "HTTP/1.0 403 Forbidden\r\n", false, true},
        {"a full reason on a 401 is still the login's", 401, "max listeners reached", false, true},
        {"server error", 503, "HTTP/1.0 503 Service Unavailable\r\n too many clients", false, false},
        {"no answer", 0, "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostFull(c.status, c.text), c.full) << c.what;
        EXPECT_EQ(LoginRefused(c.status, c.text), c.refused) << c.what;
    }
}
