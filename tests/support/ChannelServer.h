#pragma once
// The demo server on port 8000, the port the channel addresses name, shared by
// the tests of one suite: the suite's fixture starts it from SetUpTestSuite()
// and ends it from TearDownTestSuite(); each of its tests holds a
// RunningChannelServer.
#include "tests/support/DemoServer.h"

void StartChannelServer();
void EndChannelServer();

// The suite's server; null when it could not start.
DemoServer*& ChannelServer();

// The suite's server running for one test: one a test before stopped is
// started again.
class RunningChannelServer {
public:
    // Throws std::runtime_error with the reason the suite's server could not
    // start (a throw from the suite's set-up would only mark the tests skipped).
    RunningChannelServer();
};
