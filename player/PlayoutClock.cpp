#include "player/PlayoutClock.h"

#include <cstring>

namespace {

// Steps larger than this are a jump in the source's timeline, not audio.
constexpr double kLargestStepSeconds = 10;

std::uint32_t LittleEndian32(const std::uint8_t* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

} // namespace

std::uint32_t PlayoutClock::SampleRate(const OggPage& firstPage)
{
    const std::uint8_t* body = firstPage.Body();
    const std::size_t size = firstPage.BodySize();
    // Vorbis identification header: type 1, "vorbis", version, channels, rate.
    if (size >= 16 && body[0] == 1 && std::memcmp(body + 1, "vorbis", 6) == 0)
        return LittleEndian32(body + 12);
    // Opus counts its granule at 48 kHz whatever the input rate was.
    if (size >= 8 && std::memcmp(body, "OpusHead", 8) == 0)
        return 48000;
    return 0;
}

void PlayoutClock::Fed(const OggPage& page, Clock::time_point now)
{
    if (page.IsFirst()) {
        // A new chain: its own rate and timeline; what was fed before still counts.
        m_rate = SampleRate(page);
        m_lastGranule = -1;
        return;
    }
    const std::int64_t granule = page.Granule();
    if (granule <= 0 || m_rate == 0)
        return; // a header page, or no packet ends here
    if (!m_started) {
        m_started = true;
        m_firstAudio = now;
    }
    if (m_lastGranule >= 0) {
        const double step = static_cast<double>(granule - m_lastGranule) / m_rate;
        if (step > 0 && step <= kLargestStepSeconds) {
            // The first audio page's own length is unknown: taken as its successor's.
            m_fedSeconds += m_firstPageUncounted ? 2 * step : step;
            m_firstPageUncounted = false;
        }
    } else if (m_fedSeconds == 0) {
        m_firstPageUncounted = true;
    }
    m_lastGranule = granule;
}

PlayoutClock::Clock::duration PlayoutClock::Ahead(Clock::time_point now) const
{
    if (!Known())
        return Clock::duration::zero();
    const std::chrono::duration<double> played = now - m_firstAudio;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_fedSeconds) - played);
}
