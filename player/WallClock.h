#pragma once
// The time of day as the system clock tells it, taken through this so that
// tests can set it.
#include <ctime>

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::time_t Now() const = 0;
};

// The system's own clock.
class SystemWallClock : public WallClock {
public:
    std::time_t Now() const override { return std::time(nullptr); }
};
