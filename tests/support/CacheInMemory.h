#pragma once
#include "stream/SegmentCache.h"

#include <cstddef>
#include <memory>

// A channel's cache over a store of its own in memory, as the player keeps
// one when no cache folder can be used: maxBytes is the store's cap.
std::shared_ptr<SegmentCache> CacheInMemory(std::size_t maxBytes, std::size_t segmentBytes);
