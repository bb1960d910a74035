#pragma once
#include "stream/ChannelCache.h"
#include "stream/SegmentCutter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class SegmentStore;

// A channel's cache in the cache folder: its pages go to segment files as they
// come, and only the segment being played is read back into memory.
class DiskPageCache : public ChannelCache {
public:
    // The channel's folder must have been opened in the store.
    DiskPageCache(std::shared_ptr<SegmentStore> store, std::string channel);
    // The segment being written ends.
    ~DiskPageCache() override;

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
