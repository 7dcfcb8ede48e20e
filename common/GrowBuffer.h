// The receive and send buffers of both ends: a block and its capacity that only grow. A block
// that is too small is freed first and replaced by one of exactly the needed size, and an
// empty buffer (no block) always has capacity 0.
#pragma once

#include <windows.h>

#include <stddef.h>

// Where a buffer's blocks come from. Tests put guard-page blocks or failing allocators here.
// opaque is handed back to both calls untouched, so an allocator finds its own state there
// instead of in a global.
struct BufferAllocator {
    void* (*allocate)(void* opaque, size_t bytes);
    void (*release)(void* opaque, void* block);
    void* opaque;
};

// malloc and free.
const BufferAllocator& HeapAllocator();

class CGrowBuffer {
public:
    explicit CGrowBuffer(const BufferAllocator& allocator = HeapAllocator());
    ~CGrowBuffer();

    // Room for needed bytes. False when the new block could not be had; the buffer is then
    // empty, its old block already freed.
    bool Reserve(DWORD needed);

    // Frees the block; the buffer is empty.
    void Free();

    // Later blocks come from this allocator; the current one is freed by the old one first.
    void SetAllocator(const BufferAllocator& allocator);

    BYTE* Data() const { return m_pBlock; }
    DWORD Capacity() const { return m_cbCapacity; }

private:
    BYTE* m_pBlock;
    DWORD m_cbCapacity;
    const BufferAllocator* m_pAllocator;

    CGrowBuffer(const CGrowBuffer&);
    CGrowBuffer& operator=(const CGrowBuffer&);
};
