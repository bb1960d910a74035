/*
 * Hands out one shared clock, made on first use, whose time does not jump when the wall clock is
 * set.
 */
#include "stream/StreamTimings.h"

namespace {

class SteadyStreamClock : public StreamClock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace

std::shared_ptr<StreamClock> StreamClock::Steady()
{
    static const std::shared_ptr<StreamClock> clock = std::make_shared<SteadyStreamClock>();
    return clock;
}
