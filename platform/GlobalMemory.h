#pragma once
// Global memory blocks and the stream that reads one.
#include "platform/WinTypes.h"

using HGLOBAL = void*;
using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000EU);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057U);

// Only fixed blocks exist: the handle is the block's address.
constexpr UINT GMEM_FIXED = 0x0000;

// Null for any flags but GMEM_FIXED, or when memory runs out.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Null on success; the handle itself when it is no live block.
HGLOBAL GlobalFree(HGLOBAL block);

// A reference-counted byte stream; only what its users call.
struct IStream {
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;

protected:
    ~IStream() = default;
};

// A stream over the whole block. With deleteOnRelease the block is freed when the
// last reference goes; otherwise it stays with the caller. A null block is not
// supported (E_INVALIDARG).
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
