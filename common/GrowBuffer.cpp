/*
 * Keeps one reusable block and replaces it only when a request exceeds its capacity. Reserve,
 * SetAllocator and the destructor all give the block back through Free, which resets pointer and
 * capacity together. The old contents are not carried over.
 */
#include "GrowBuffer.h"

#include <stdlib.h>

namespace {

void* HeapAllocate(void*, size_t bytes)
{
    return malloc(bytes);
}

void HeapRelease(void*, void* block)
{
    free(block);
}

const BufferAllocator kHeap = {HeapAllocate, HeapRelease, NULL};

} // namespace

const BufferAllocator& HeapAllocator()
{
    return kHeap;
}

// Only the allocator's address is kept, so it must outlive the buffer.
CGrowBuffer::CGrowBuffer(const BufferAllocator& allocator) : m_pBlock(NULL), m_cbCapacity(0), m_pAllocator(&allocator)
{
}

CGrowBuffer::~CGrowBuffer()
{
    Free();
}

bool CGrowBuffer::Reserve(DWORD needed)
{
    // Reserve(0) on an empty buffer succeeds here, with Data() still NULL.
    if (needed <= m_cbCapacity)
        return true;
    // Freed before the new block is asked for, so two blocks are never held at once.
    Free();
    m_pBlock = static_cast<BYTE*>(m_pAllocator->allocate(m_pAllocator->opaque, needed));
    m_cbCapacity = (m_pBlock != NULL) ? needed : 0;
    return m_pBlock != NULL;
}

void CGrowBuffer::Free()
{
    if (m_pBlock != NULL)
        m_pAllocator->release(m_pAllocator->opaque, m_pBlock);
    m_pBlock = NULL;
    m_cbCapacity = 0;
}

void CGrowBuffer::SetAllocator(const BufferAllocator& allocator)
{
    Free();
    m_pAllocator = &allocator;
}
