#pragma once
#include "stream/ChannelCache.h"
#include "stream/SegmentCutter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class SegmentStore;

// A channel's cache in a segment store, in files or in memory: its pages go
// to the store's segments as they come, and a reader holds only the segment
// it plays.
class SegmentCache : public ChannelCache {
public:
    // The channel must have been opened in the store.
    SegmentCache(std::shared_ptr<SegmentStore> store, std::string channel);
    // The segment being written ends.
    ~SegmentCache() override;

    void Add(const OggPage& page, bool header) override;
    void Break() override;
    bool HasAudio() const override;
    bool CheckAudio() override;
    std::size_t Bytes() const override;
    std::unique_ptr<CacheReader> ReadFromOldest() const override;

private:
    std::shared_ptr<SegmentStore> m_store;
    const std::string m_channel;
    std::mutex m_lock;
    SegmentCutter m_cutter;
    std::uint64_t m_segment = 0; // the one being written, 0: none
};
