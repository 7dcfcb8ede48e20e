// A device platform table of counting wrappers, for a CScreenServer the test makes with
// Table(): each forwards to the real call unless the test asks it to fail, and records what it
// saw, so a test can check that every device context, selection and buffer was given back.
// One at a time: the wrappers find the object through a static pointer.
#pragma once

#include <windows.h>

#include <cstring>
#include <map>
#include <vector>

#include "DIBSection.h"
#include "DevicePlatform.h"

class FakePlatform {
public:
    // Failures to inject.
    bool failWindowDC = false;
    bool failMemoryDC = false;
    bool failBitmap = false;
    bool failBlit = false;
    bool failCompress = false;
    int failAllocation = -1;  // index of the allocation that fails (0 = first)
    bool rejectInput = false; // sendInput inserts nothing
    bool forwardInput = false;

    // Screen size to report instead of the real one, when not 0.
    int width = 0, height = 0;

    // What happened.
    int windowDCs = 0, releasedDCs = 0, memoryDCs = 0, deletedDCs = 0;
    int deletedWithBitmapSelected = 0; // memory DCs deleted while the capture bitmap was still in them
    int bitmapsCreated = 0, blits = 0, compressCalls = 0;
    int screenDCsHeldLater = 0; // screen DCs still held when a buffer was allocated or zlib ran
    int allocations = 0, allocated = 0, frees = 0; // attempts, successes, non-null frees
    std::vector<std::vector<uint8_t>> inputs; // each record as handed to sendInput
    std::vector<int> inputSizes;

    FakePlatform() : m_table(SystemPlatform())
    {
        s_current = this;
        DevicePlatform& p = m_table;
        p.getSystemMetrics = [](int i) {
            if (i == SM_CXSCREEN && s_current->width)
                return s_current->width;
            if (i == SM_CYSCREEN && s_current->height)
                return s_current->height;
            return Real().getSystemMetrics(i);
        };
        p.getWindowDC = [](HWND w) -> HDC {
            if (s_current->failWindowDC)
                return nullptr;
            HDC dc = Real().getWindowDC(w);
            s_current->windowDCs += dc != nullptr;
            return dc;
        };
        p.releaseDC = [](HWND w, HDC dc) {
            ++s_current->releasedDCs;
            return Real().releaseDC(w, dc);
        };
        p.createCompatibleDC = [](HDC dc) -> HDC {
            if (s_current->failMemoryDC)
                return nullptr;
            HDC mem = Real().createCompatibleDC(dc);
            s_current->memoryDCs += mem != nullptr;
            return mem;
        };
        p.deleteDC = [](HDC dc) {
            ++s_current->deletedDCs;
            HGDIOBJ current = GetCurrentObject(dc, OBJ_BITMAP);
            for (HBITMAP b : s_current->m_bitmaps)
                s_current->deletedWithBitmapSelected += current == b;
            return Real().deleteDC(dc);
        };
        p.bitBlt = [](HDC d, int x, int y, int w, int h, HDC s, int sx, int sy, DWORD rop) -> BOOL {
            ++s_current->blits;
            if (s_current->failBlit)
                return FALSE;
            return Real().bitBlt(d, x, y, w, h, s, sx, sy, rop);
        };
        p.createDIBSection = [](HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset) -> HBITMAP {
            ++s_current->bitmapsCreated;
            if (s_current->failBitmap)
                return nullptr;
            HBITMAP bitmap = Real().createDIBSection(dc, info, usage, bits, section, offset);
            if (bitmap)
                s_current->m_bitmaps.push_back(bitmap);
            return bitmap;
        };
        p.sendInput = [](UINT count, INPUT* records, int size) -> UINT {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records);
            s_current->inputs.emplace_back(bytes, bytes + static_cast<size_t>(size) * count);
            s_current->inputSizes.push_back(size);
            if (s_current->rejectInput)
                return 0;
            return s_current->forwardInput ? Real().sendInput(count, records, size) : count;
        };
        p.compress = [](unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl) {
            ++s_current->compressCalls;
            s_current->NoteHeldScreenDCs();
            if (s_current->failCompress)
                return -4; // Z_MEM_ERROR
            return Real().compress(d, dl, s, sl);
        };
        p.memory.allocate = [](size_t n) -> void* {
            s_current->NoteHeldScreenDCs();
            if (s_current->allocations++ == s_current->failAllocation)
                return nullptr;
            void* block = Real().memory.allocate(n);
            s_current->allocated += block != nullptr;
            return block;
        };
        p.memory.release = [](void* block) {
            s_current->frees += block != nullptr;
            Real().memory.release(block);
        };
    }
    ~FakePlatform() { s_current = nullptr; }

    const DevicePlatform& Table() const { return m_table; }
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

private:
    void NoteHeldScreenDCs()
    {
        if (windowDCs - releasedDCs > screenDCsHeldLater)
            screenDCsHeldLater = windowDCs - releasedDCs;
    }
    static const DevicePlatform& Real() { return SystemPlatform(); }
    static inline FakePlatform* s_current = nullptr;
    DevicePlatform m_table;
    std::vector<HBITMAP> m_bitmaps;
};
