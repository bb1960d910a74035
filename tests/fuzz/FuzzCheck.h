#pragma once
// A property a fuzz target checks: a broken one aborts, so libFuzzer keeps the input.
#include <cstdlib>

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}
