// Buffer blocks whose last byte sits right before a no-access page, so that reading or writing
// one byte past a block faults at once (mingw has no address sanitizer). Keeps the size of
// every live block, so a test can check that buffers are exactly as large as announced. Each
// object is an allocator of its own: its calls find it through the allocator's opaque pointer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <map>

#include "GrowBuffer.h"

class GuardedBlocks {
public:
    GuardedBlocks() = default;
    GuardedBlocks(const GuardedBlocks&) = delete;
    GuardedBlocks& operator=(const GuardedBlocks&) = delete;

    // Blocks of this object, for a CGrowBuffer or a platform table; valid while it lives.
    const BufferAllocator& Allocator() const { return m_allocator; }

    // Size asked for the live block at this address; 0 when there is none.
    size_t SizeOf(const void* block) const
    {
        const auto it = m_live.find(block);
        return it == m_live.end() ? 0 : it->second;
    }
    size_t Live() const { return m_live.size(); }

    // The next allocation (counted from 0) fails, as when memory runs out; -1 for none.
    long failAt = -1;
    long allocations = 0;
    long badReleases = 0; // releases of blocks that were not live

private:
    static const size_t kPage = 4096;

    static void* Allocate(void* opaque, size_t bytes)
    {
        GuardedBlocks& self = *static_cast<GuardedBlocks*>(opaque);
        if (self.allocations++ == self.failAt)
            return nullptr;
        if (bytes > 0x7FF00000u)
            return nullptr; // more than a 32-bit process can ever map
        const size_t pages = (bytes + kPage - 1) / kPage;
        BYTE* base = static_cast<BYTE*>(
            ::VirtualAlloc(nullptr, (pages + 1) * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (base == nullptr)
            return nullptr;
        DWORD old = 0;
        ::VirtualProtect(base + pages * kPage, kPage, PAGE_NOACCESS, &old);
        BYTE* block = base + pages * kPage - bytes;
        self.m_live[block] = bytes;
        return block;
    }

    static void Release(void* opaque, void* block)
    {
        if (block == nullptr)
            return;
        GuardedBlocks& self = *static_cast<GuardedBlocks*>(opaque);
        const auto it = self.m_live.find(block);
        if (it == self.m_live.end()) {
            ++self.badReleases;
            return;
        }
        self.m_live.erase(it);
        // The block's page start is the allocation's base unless the block spans pages; the
        // base is the start of the region the block lies in.
        MEMORY_BASIC_INFORMATION info = {};
        ::VirtualQuery(block, &info, sizeof(info));
        ::VirtualFree(info.AllocationBase, 0, MEM_RELEASE);
    }

    std::map<const void*, size_t> m_live;
    const BufferAllocator m_allocator = {Allocate, Release, this};
};
