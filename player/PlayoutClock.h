#pragma once
#include "player/OggPage.h"

#include <chrono>
#include <cstdint>

// How far the audio handed to the engine reaches beyond what it can have
// played by now: the audio handed over (from the pages' granule positions)
// less the time since the first audio page went, as if the engine had begun
// to play at that moment. It begins later, so the figure errs low.
class PlayoutClock {
public:
    using Clock = std::chrono::steady_clock;

    void Reset() { *this = PlayoutClock(); }
    // A page as the engine receives it.
    void Fed(const OggPage& page, Clock::time_point now);
    // False until the stream's sample rate and some audio are known.
    bool Known() const { return m_rate > 0 && m_started; }
    Clock::duration Ahead(Clock::time_point now) const;

    // The sample rate of a chain's first page, 0 when it is not one we know.
    static std::uint32_t SampleRate(const OggPage& firstPage);

private:
    std::uint32_t m_rate = 0;
    std::int64_t m_lastGranule = -1;
    double m_fedSeconds = 0;
    bool m_firstPageUncounted = false;
    bool m_started = false;
    Clock::time_point m_firstAudio;
};
