// A device platform table of counting wrappers, for a CScreenServer the test makes with
// Table(): each forwards to the real call unless the test asks it to fail, and records what it
// saw, so a test can check that every device context, selection and buffer was given back.
// The wrappers find their object through the table they are called with (the buffers'
// through the allocator's opaque pointer), so any number can be alive at once.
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
    int screenDCsHeldLater = 0;                    // screen DCs still held when a buffer was allocated or zlib ran
    int allocations = 0, allocated = 0, frees = 0; // attempts, successes, non-null frees
    std::vector<std::vector<uint8_t>> inputs;      // each record as handed to sendInput
    std::vector<int> inputSizes;
    std::vector<HLOCAL> localFrees; // each block handed to localFree, in order
    int allocatedAtLocalFree = -1;  // buffer blocks still held when localFree was last called

    FakePlatform()
    {
        DevicePlatform& p = m_table;
        p = Real();
        m_table.fake = this;
        p.getSystemMetrics = [](const DevicePlatform* os, int i) {
            const FakePlatform& f = Of(os);
            if (i == SM_CXSCREEN && f.width)
                return f.width;
            if (i == SM_CYSCREEN && f.height)
                return f.height;
            return Real().getSystemMetrics(&Real(), i);
        };
        p.getWindowDC = [](const DevicePlatform* os, HWND w) -> HDC {
            FakePlatform& f = Of(os);
            if (f.failWindowDC)
                return nullptr;
            HDC dc = Real().getWindowDC(&Real(), w);
            f.windowDCs += dc != nullptr;
            return dc;
        };
        p.releaseDC = [](const DevicePlatform* os, HWND w, HDC dc) {
            ++Of(os).releasedDCs;
            return Real().releaseDC(&Real(), w, dc);
        };
        p.createCompatibleDC = [](const DevicePlatform* os, HDC dc) -> HDC {
            FakePlatform& f = Of(os);
            if (f.failMemoryDC)
                return nullptr;
            HDC mem = Real().createCompatibleDC(&Real(), dc);
            f.memoryDCs += mem != nullptr;
            return mem;
        };
        p.deleteDC = [](const DevicePlatform* os, HDC dc) {
            FakePlatform& f = Of(os);
            ++f.deletedDCs;
            HGDIOBJ current = GetCurrentObject(dc, OBJ_BITMAP);
            for (HBITMAP b : f.m_bitmaps)
                f.deletedWithBitmapSelected += current == b;
            return Real().deleteDC(&Real(), dc);
        };
        p.bitBlt = [](const DevicePlatform* os, HDC d, int x, int y, int w, int h, HDC s, int sx, int sy,
                      DWORD rop) -> BOOL {
            FakePlatform& f = Of(os);
            ++f.blits;
            if (f.failBlit)
                return FALSE;
            return Real().bitBlt(&Real(), d, x, y, w, h, s, sx, sy, rop);
        };
        p.createDIBSection = [](const DevicePlatform* os, HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset) -> HBITMAP {
            FakePlatform& f = Of(os);
            ++f.bitmapsCreated;
            if (f.failBitmap)
                return nullptr;
            HBITMAP bitmap = Real().createDIBSection(&Real(), dc, info, usage, bits, section, offset);
            if (bitmap)
                f.m_bitmaps.push_back(bitmap);
            return bitmap;
        };
        p.sendInput = [](const DevicePlatform* os, UINT count, INPUT* records, int size) -> UINT {
            FakePlatform& f = Of(os);
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records);
            f.inputs.emplace_back(bytes, bytes + static_cast<size_t>(size) * count);
            f.inputSizes.push_back(size);
            if (f.rejectInput)
                return 0;
            return f.forwardInput ? Real().sendInput(&Real(), count, records, size) : count;
        };
        p.compress = [](const DevicePlatform* os, unsigned char* d, unsigned long* dl, const unsigned char* s,
                        unsigned long sl) {
            FakePlatform& f = Of(os);
            ++f.compressCalls;
            f.NoteHeldScreenDCs();
            if (f.failCompress)
                return -4; // Z_MEM_ERROR
            return Real().compress(&Real(), d, dl, s, sl);
        };
        p.localFree = [](const DevicePlatform* os, HLOCAL block) {
            FakePlatform& f = Of(os);
            f.localFrees.push_back(block);
            f.allocatedAtLocalFree = f.allocated - f.frees;
            return Real().localFree(&Real(), block);
        };
        p.memory.opaque = this;
        p.memory.allocate = [](void* opaque, size_t n) -> void* {
            FakePlatform& f = *static_cast<FakePlatform*>(opaque);
            f.NoteHeldScreenDCs();
            if (f.allocations++ == f.failAllocation)
                return nullptr;
            void* block = Real().memory.allocate(Real().memory.opaque, n);
            f.allocated += block != nullptr;
            return block;
        };
        p.memory.release = [](void* opaque, void* block) {
            static_cast<FakePlatform*>(opaque)->frees += block != nullptr;
            Real().memory.release(Real().memory.opaque, block);
        };
    }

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

    // The table handed to the server, with the way back to its fake.
    struct FakeTable : DevicePlatform {
        FakePlatform* fake;
    };
    static FakePlatform& Of(const DevicePlatform* os) { return *static_cast<const FakeTable*>(os)->fake; }

    FakeTable m_table;
    std::vector<HBITMAP> m_bitmaps;
};
