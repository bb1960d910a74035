/*
 * Builds a segment cache over a fresh in-memory store with one channel opened in it, or throws
 * when either step fails.
 */
#include "tests/support/CacheInMemory.h"

#include "stream/SegmentStore.h"

#include <stdexcept>

std::shared_ptr<SegmentCache> CacheInMemory(std::size_t maxBytes, std::size_t segmentBytes)
{
    SegmentStore::Limits limits;
    limits.maxBytes = maxBytes;
    limits.segmentBytes = segmentBytes;
    const std::shared_ptr<SegmentStore> store = SegmentStore::InMemory(limits);
    // One fixed address will do, as stores are not shared between calls.
    const std::string channel = SegmentStore::ChannelName("http://127.0.0.1/cache-in-memory.ogg");
    if (!store || !store->OpenChannel(channel))
        throw std::runtime_error("no store in memory");
    return std::make_shared<SegmentCache>(store, channel);
}
