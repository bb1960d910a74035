/*
 * Keeps one server pointer for a suite, from its set-up to its tear-down, and restarts a stopped
 * server for the next test.
 */
#include "tests/support/ChannelServer.h"

#include <stdexcept>
#include <string>

namespace {
std::string g_startError;
} // namespace

DemoServer*& ChannelServer()
{
    static DemoServer* server = nullptr;
    return server;
}

void StartChannelServer()
{
    try {
        ChannelServer() = new DemoServer(8000);
    } catch (const std::exception& error) {
        // The pointer stays null here, which is how RunningChannelServer knows to throw this text.
        g_startError = error.what();
    }
}

void EndChannelServer()
{
    delete ChannelServer();
    ChannelServer() = nullptr;
}

RunningChannelServer::RunningChannelServer()
{
    if (ChannelServer() == nullptr)
        throw std::runtime_error("the channel server did not start: " + g_startError);
    if (!ChannelServer()->running())
        ChannelServer()->start();
}
