#pragma once
// Book-keeping of global blocks and their streams, for the picture library and
// for tests.
#include "platform/GlobalMemory.h"

#include <cstddef>

namespace platform::detail {

// The bytes of the block under a stream made by CreateStreamOnHGlobal; false for
// anything else.
bool StreamBytes(IStream* stream, const BYTE** data, std::size_t* size);

int LiveGlobalBlockCount();
// How many times a block was freed while a stream on it was still referenced:
// whoever holds that stream reads freed memory.
int BlocksFreedUnderLiveStream();

} // namespace platform::detail
