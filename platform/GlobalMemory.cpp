/*
 * Hands out heap blocks whose handle is simply their address, and reads them through
 * reference-counted streams. A single table, guarded by one mutex, records each live block's size,
 * lock count and stream count; a handle not in it is refused. Streams hold only the handle and
 * look the block up again on each use, so freeing a block makes its streams yield no bytes. The
 * mutex is not recursive, so code holding it must not call the functions that take it.
 */
#include "platform/GlobalMemory.h"
#include "platform/detail/GlobalMemoryTracking.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

// Safe from any thread, as the toolkit's own: pictures decode beside the window thread.

namespace {

struct BlockInfo {
    SIZE_T size = 0;
    int locks = 0;
    int streams = 0;  // streams on this block still referenced
};

std::unordered_map<HGLOBAL, BlockInfo>& Blocks()
{
    static std::unordered_map<HGLOBAL, BlockInfo> blocks;
    return blocks;
}

std::mutex& BlocksLock()
{
    static std::mutex lock;
    return lock;
}

int g_freedUnderLiveStream = 0;

// Called with the blocks' lock held.
BlockInfo* Find(HGLOBAL block)
{
    auto it = Blocks().find(block);
    return it == Blocks().end() ? nullptr : &it->second;
}

class HGlobalStream final : public IStream {
public:
    HGlobalStream(HGLOBAL block, bool deleteOnRelease) : m_block(block), m_deleteOnRelease(deleteOnRelease)
    {
        const std::lock_guard<std::mutex> hold(BlocksLock());
        if (BlockInfo* info = Find(m_block))
            ++info->streams;
    }

    DWORD AddRef() override { return ++m_references; }

    DWORD Release() override
    {
        // The count is kept in a local because the object may be gone by the return.
        const DWORD left = --m_references;
        if (left == 0) {
            {
                // This scope ends before GlobalFree, which takes the same mutex. The stream also
                // leaves the count first, so its own free is not recorded as one under a live
                // stream.
                const std::lock_guard<std::mutex> hold(BlocksLock());
                if (BlockInfo* info = Find(m_block))
                    --info->streams;
            }
            if (m_deleteOnRelease)
                GlobalFree(m_block);
            delete this;
        }
        return left;
    }

    HGLOBAL Block() const { return m_block; }

private:
    // Private, so that a stream ends only through its last Release.
    ~HGlobalStream() = default;

    HGLOBAL m_block;
    bool m_deleteOnRelease;
    std::atomic<DWORD> m_references{1};
};

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (flags != GMEM_FIXED)
        return nullptr;
    // malloc(0) may give null, so an empty request takes one byte; its recorded size stays 0.
    HGLOBAL block = std::malloc(bytes > 0 ? bytes : 1);
    if (block) {
        const std::lock_guard<std::mutex> hold(BlocksLock());
        Blocks()[block] = BlockInfo{bytes, 0, 0};
    }
    return block;
}

LPVOID GlobalLock(HGLOBAL block)
{
    const std::lock_guard<std::mutex> hold(BlocksLock());
    BlockInfo* info = Find(block);
    if (!info)
        return nullptr;
    ++info->locks;
    return block;
}

BOOL GlobalUnlock(HGLOBAL block)
{
    const std::lock_guard<std::mutex> hold(BlocksLock());
    BlockInfo* info = Find(block);
    if (!info || info->locks == 0)
        return FALSE;
    // TRUE means still locked: two locks give TRUE on the first unlock, then FALSE.
    return --info->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL block)
{
    const std::lock_guard<std::mutex> hold(BlocksLock());
    const BlockInfo* info = Find(block);
    return info ? info->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    const std::lock_guard<std::mutex> hold(BlocksLock());
    auto it = Blocks().find(block);
    // Failure hands the block back; success gives null.
    if (it == Blocks().end())
        return block;
    if (it->second.streams > 0)
        ++g_freedUnderLiveStream;
    Blocks().erase(it);
    std::free(block);
    return nullptr;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    {
        // Dropped before the stream is made, as its constructor locks too.
        const std::lock_guard<std::mutex> hold(BlocksLock());
        if (!Find(block))
            return E_INVALIDARG;
    }
    *stream = new HGlobalStream(block, deleteOnRelease != FALSE);
    return S_OK;
}

namespace platform::detail {

bool StreamBytes(IStream* stream, const BYTE** data, std::size_t* size)
{
    // A null stream or another implementation gives null here, so the call returns false with the
    // outputs untouched.
    auto* onBlock = dynamic_cast<HGlobalStream*>(stream);
    const std::lock_guard<std::mutex> hold(BlocksLock());
    const BlockInfo* info = onBlock ? Find(onBlock->Block()) : nullptr;
    if (!info)
        return false;
    *data = static_cast<const BYTE*>(onBlock->Block());
    *size = info->size;
    return true;
}

int LiveGlobalBlockCount()
{
    const std::lock_guard<std::mutex> hold(BlocksLock());
    return static_cast<int>(Blocks().size());
}

int BlocksFreedUnderLiveStream()
{
    const std::lock_guard<std::mutex> hold(BlocksLock());
    return g_freedUnderLiveStream;
}

} // namespace platform::detail
