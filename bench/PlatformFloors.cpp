#include "PlatformFloors.h"

#include <zlib.h>

#include <cstring>

#include "Stopwatch.h"

namespace bench {

namespace {

// Times step once per run; empty as soon as one run fails (step returns false).
template <typename Step>
std::vector<double> TimeRuns(int runs, Step step)
{
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const int64_t start = Now();
        const bool ok = step();
        // The clock stops before the result is checked and stored, so growing the vector is not
        // counted.
        const double ms = MsSince(start);
        if (!ok)
            return {};
        samples.push_back(ms);
    }
    return samples;
}

// A blank 16-bit section of the screen's size, as the device captures into.
bool CreateScreenSection(CDIBSection& section)
{
    return section.Create(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 16) != FALSE;
}

// One whole-size SRCCOPY blit per run, finished with GdiFlush.
std::vector<double> TimeBlits(HDC dest, HDC source, int width, int height, int runs)
{
    return TimeRuns(runs, [&] {
        const BOOL ok = BitBlt(dest, 0, 0, width, height, source, 0, 0, SRCCOPY);
        // GDI may batch calls and return before the pixels are moved. Without the flush inside the
        // timed step, a sample could show little more than the queueing.
        GdiFlush();
        return ok != FALSE;
    });
}

} // namespace

ScreenCopy::ScreenCopy()
    : m_created(CreateScreenSection(m_section)), m_screen(nullptr), m_memory(m_screen.Get()),
      m_selection(m_memory.Get(), m_section.Bitmap()),
      m_ready(m_created && m_screen.Get() != nullptr && m_memory.Get() != nullptr && m_selection.Selected())
{
}

bool ScreenCopy::Copy() const
{
    return BitBlt(Memory(), 0, 0, m_section.Width(), m_section.Height(), Screen(), 0, 0, SRCCOPY) != FALSE;
}

std::vector<double> MeasureScreenBlit(int runs)
{
    const ScreenCopy copy;
    if (!copy.Ready())
        return {};
    return TimeBlits(copy.Memory(), copy.Screen(), copy.Section().Width(), copy.Section().Height(), runs);
}

std::vector<double> MeasurePaintBlit(HWND window, int width, int height, int runs)
{
    std::vector<double> samples;
    CDIBSection frame;
    if (!frame.Create(width, height, 16))
        return samples;
    // A frame with content, so that no blit can take a shortcut over a blank source.
    for (DWORD i = 0; i < frame.Header().biSizeImage; ++i)
        frame.Bits()[i] = static_cast<BYTE>(i * 7);
    CClientDC client(window);
    if (client.Get() == nullptr)
        return samples;
    CMemoryDC memory(client.Get());
    if (memory.Get() == nullptr)
        return samples;
    CSelection keep(memory.Get(), frame.Bitmap());
    return TimeBlits(client.Get(), memory.Get(), width, height, runs);
}

ZlibFloors MeasureZlib(const std::vector<uint8_t>& payload, int runs)
{
    ZlibFloors floors;
    // compressBound gives the worst-case size, so incompressible payloads still fit and compress
    // cannot fail for lack of room.
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(payload.size())));
    std::vector<uint8_t> unpacked(payload.size());
    for (int i = 0; i < runs; ++i) {
        // The size is both input and output: capacity going in, bytes written coming out. It is
        // therefore set anew for each run.
        uLongf packedSize = static_cast<uLongf>(packed.size());
        const int64_t start = Now();
        const int rc = compress(packed.data(), &packedSize, payload.data(), static_cast<uLong>(payload.size()));
        const double ms = MsSince(start);
        if (rc != Z_OK)
            return ZlibFloors();
        floors.compressMs.push_back(ms);
        floors.compressedBytes = static_cast<uint32_t>(packedSize);
    }
    // Unpacks what the last compress run left in packed. A failure here, or a result of another
    // length than the payload, also throws away the compress times.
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

std::vector<double> MeasureCaptureContexts(int runs)
{
    CDIBSection section;
    if (!CreateScreenSection(section))
        return {};
    return TimeRuns(runs, [&] {
        CWindowDC screen(nullptr);
        CMemoryDC memory(screen.Get());
        CSelection keep(memory.Get(), section.Bitmap());
        return screen.Get() != nullptr && memory.Get() != nullptr;
    });
}

std::vector<double> MeasureScreenMetrics(int runs)
{
    volatile int sink = 0;
    return TimeRuns(runs, [&] {
        sink = GetSystemMetrics(SM_CXSCREEN) + GetSystemMetrics(SM_CYSCREEN);
        return sink > 0;
    });
}

std::vector<double> MeasureFlushAfterBlit(int runs)
{
    const ScreenCopy copy;
    if (!copy.Ready())
        return {};
    // TimeRuns would count the blit as well, so this loop starts the clock after Copy has
    // returned.
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        if (!copy.Copy())
            return {};
        const int64_t start = Now();
        GdiFlush();
        samples.push_back(MsSince(start));
    }
    return samples;
}

std::vector<double> MeasurePayloadLayout(int runs)
{
    CDIBSection section;
    if (!CreateScreenSection(section))
        return {};
    const DWORD image = section.Header().biSizeImage;
    std::memset(section.Bits(), 0x33, image); // pages that are really there, as a capture leaves them
    std::vector<uint8_t> payload(FRAME_INFO_SIZE + image);
    return TimeRuns(runs, [&] {
        std::memcpy(payload.data(), &section.Info(), FRAME_INFO_SIZE);
        std::memcpy(payload.data() + FRAME_INFO_SIZE, section.Bits(), image);
        return true;
    });
}

std::vector<double> MeasureDibRebuild(const std::vector<uint8_t>& payload, int runs)
{
    // Without this check the unsigned subtraction below would wrap to a huge length for a short
    // payload.
    if (payload.size() < FRAME_INFO_SIZE)
        return {};
    CDIBSection frame;
    return TimeRuns(runs, [&] {
        return frame.CreateFromInfo(reinterpret_cast<const BITMAPINFO*>(payload.data()),
                                    payload.data() + FRAME_INFO_SIZE, payload.size() - FRAME_INFO_SIZE) != FALSE;
    });
}

std::vector<double> MeasureInvalidateAndUpdate(HWND window, int runs)
{
    // UpdateWindow sends WM_PAINT straight to the window procedure, but not when the update region
    // is empty, hence the invalidation in each run.
    return TimeRuns(runs, [&] { return InvalidateRect(window, nullptr, FALSE) && UpdateWindow(window); });
}

std::vector<double> MeasurePaintFrame(HWND window, int width, int height, int runs)
{
    CDIBSection frame;
    if (!frame.Create(width, height, 16))
        return {};
    return TimeRuns(runs, [&] {
        InvalidateRect(window, nullptr, FALSE);
        PAINTSTRUCT paint = {};
        HDC dc = BeginPaint(window, &paint);
        if (dc == nullptr)
            return false;
        {
            CMemoryDC memory(dc);
            CSelection keep(memory.Get(), frame.Bitmap());
        }
        EndPaint(window, &paint);
        return true;
    });
}

} // namespace bench
