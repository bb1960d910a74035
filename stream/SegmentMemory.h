#pragma once
#include "stream/SegmentStorage.h"

#include <mutex>

// Segments held in memory, for when no cache folder can be used: nothing is
// found from earlier runs and nothing outlives the process. Every write is
// done at once.
class SegmentMemory : public SegmentStorage {
public:
    Earlier Scan() override { return {}; }
    void Start(Listener*) override {}
    bool OpenChannel(const std::string&) override { return true; }

    bool Create(std::uint64_t segment, const std::string& channel, const std::vector<OggPage>& headers) override;
    bool Write(std::uint64_t segment, const OggPage& page, std::uint32_t sequence) override;
    bool Close(std::uint64_t) override { return true; }
    void Remove(std::uint64_t segment, const std::string& channel) override;

    Reading Read(const std::string& channel, std::uint64_t segment, std::vector<std::uint8_t>* bytes) const override;
    void Flush() override {}

private:
    // Read comes without the store's lock.
    mutable std::mutex m_lock;
    std::map<std::uint64_t, std::vector<std::uint8_t>> m_segments;
};
