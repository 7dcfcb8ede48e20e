#include "PlatformFloors.h"

#include <zlib.h>

#include "DIBSection.h"
#include "ResourceGuards.h"
#include "Stopwatch.h"

namespace bench {

namespace {

// Times one whole-size SRCCOPY blit per run, finished with GdiFlush; empty if a blit fails.
std::vector<double> TimeBlits(HDC dest, HDC source, int width, int height, int runs)
{
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const int64_t start = Now();
        const BOOL ok = BitBlt(dest, 0, 0, width, height, source, 0, 0, SRCCOPY);
        GdiFlush();
        const double ms = MsSince(start);
        if (!ok)
            return {};
        samples.push_back(ms);
    }
    return samples;
}

} // namespace

std::vector<double> MeasureScreenBlit(int runs)
{
    std::vector<double> samples;
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    CDIBSection section;
    if (!section.Create(width, height, 16))
        return samples;
    CWindowDC screen(nullptr);
    if (screen.Get() == nullptr)
        return samples;
    CMemoryDC memory(screen.Get());
    if (memory.Get() == nullptr)
        return samples;
    CSelection keep(memory.Get(), section.m_hBitmap);
    return TimeBlits(memory.Get(), screen.Get(), width, height, runs);
}

std::vector<double> MeasurePaintBlit(HWND window, int width, int height, int runs)
{
    std::vector<double> samples;
    CDIBSection frame;
    if (!frame.Create(width, height, 16))
        return samples;
    // A frame with content, so that no blit can take a shortcut over a blank source.
    for (DWORD i = 0; i < frame.Header().biSizeImage; ++i)
        frame.m_pBits[i] = static_cast<BYTE>(i * 7);
    CClientDC client(window);
    if (client.Get() == nullptr)
        return samples;
    CMemoryDC memory(client.Get());
    if (memory.Get() == nullptr)
        return samples;
    CSelection keep(memory.Get(), frame.m_hBitmap);
    return TimeBlits(client.Get(), memory.Get(), width, height, runs);
}

ZlibFloors MeasureZlib(const std::vector<uint8_t>& payload, int runs)
{
    ZlibFloors floors;
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(payload.size())));
    std::vector<uint8_t> unpacked(payload.size());
    for (int i = 0; i < runs; ++i) {
        uLongf packedSize = static_cast<uLongf>(packed.size());
        const int64_t start = Now();
        const int rc = compress(packed.data(), &packedSize, payload.data(), static_cast<uLong>(payload.size()));
        const double ms = MsSince(start);
        if (rc != Z_OK)
            return ZlibFloors();
        floors.compressMs.push_back(ms);
        floors.compressedBytes = static_cast<uint32_t>(packedSize);
    }
    for (int i = 0; i < runs; ++i) {
        uLongf unpackedSize = static_cast<uLongf>(unpacked.size());
        const int64_t start = Now();
        const int rc = uncompress(unpacked.data(), &unpackedSize, packed.data(), floors.compressedBytes);
        const double ms = MsSince(start);
        if (rc != Z_OK || unpackedSize != payload.size())
            return ZlibFloors();
        floors.uncompressMs.push_back(ms);
    }
    return floors;
}

} // namespace bench
