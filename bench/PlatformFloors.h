// The platform's own costs on the road of one frame, measured alone: what remains when every
// line of our code is taken away. The whole fetch is judged against their sum.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "DIBSection.h"
#include "ResourceGuards.h"

namespace bench {

// The two ends of a screen capture's blit, made once: a blank 16-bit section of the screen's
// size, selected into a memory context beside the screen's own (GetWindowDC(null)).
class ScreenCopy {
public:
    ScreenCopy();
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;

    // False when the section or a context could not be had.
    bool Ready() const { return m_ready; }
    HDC Screen() const { return m_screen.Get(); }
    HDC Memory() const { return m_memory.Get(); }
    const CDIBSection& Section() const { return m_section; }
    // The screen into the section, one SRCCOPY blit, not flushed.
    bool Copy() const;

private:
    CDIBSection m_section;
    const bool m_created;
    CWindowDC m_screen;
    CMemoryDC m_memory;
    CSelection m_selection;
    const bool m_ready;
};

// Milliseconds per run of BitBlt from the screen (GetWindowDC(null)) into a 16-bit DIB
// section of the screen's size. The contexts are made once, outside the timing. Empty when
// the section or a context cannot be had.
std::vector<double> MeasureScreenBlit(int runs);

// Milliseconds per BitBlt of a 16-bit section of width x height from a memory context into
// the window's client context: the blit that paints the view.
std::vector<double> MeasurePaintBlit(HWND window, int width, int height, int runs);

// zlib one-shot compress of payload at the default level, and uncompress of its result.
// Both empty when compress fails.
struct ZlibFloors {
    std::vector<double> compressMs;
    std::vector<double> uncompressMs;
    uint32_t compressedBytes = 0;
};
ZlibFloors MeasureZlib(const std::vector<uint8_t>& payload, int runs);

// Fixed costs of one frame that are not its pixels' work, each step timed alone:

// The device contexts one screen request makes and gives back: GetWindowDC(null),
// CreateCompatibleDC, the capture bitmap selected in and out, DeleteDC, ReleaseDC.
std::vector<double> MeasureCaptureContexts(int runs);

// The screen size as a request reads it: GetSystemMetrics of its width and of its height.
std::vector<double> MeasureScreenMetrics(int runs);

// GdiFlush right after a screen blit, which the device calls before it reads the pixels; the
// blit itself is not timed.
std::vector<double> MeasureFlushAfterBlit(int runs);

// The payload layout: the 1064-byte info block and the screen's 16-bit image copied into one
// buffer, as the device does before compressing.
std::vector<double> MeasurePayloadLayout(int runs);

// The view's rebuild of its frame bitmap from a payload: CDIBSection::CreateFromInfo.
std::vector<double> MeasureDibRebuild(const std::vector<uint8_t>& payload, int runs);

// The view's InvalidateRect and UpdateWindow on a window whose paint does no drawing: the
// synchronous paint that follows every frame.
std::vector<double> MeasureInvalidateAndUpdate(HWND window, int runs);

// What a paint does around its blit: the window invalidated, BeginPaint/EndPaint, and a
// memory context made for a frame of width x height, selected and deleted.
std::vector<double> MeasurePaintFrame(HWND window, int width, int height, int runs);

} // namespace bench
