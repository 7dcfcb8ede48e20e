#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ScriptedFrames.h"
#include "GdiCount.h"
#include "ViewHost.h"

namespace {

// Written as Canvas::At returns colours, with the top byte cleared.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// A 32-bit top-down DIB section in a memory context, for reading back what was drawn.
class Canvas {
public:
    Canvas(int w, int h, uint32_t fill) : width(w), height(h)
    {
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
        bmi.bmiHeader.biWidth = w;
        // A negative height puts the top row first in memory, so At can index by y directly.
        bmi.bmiHeader.biHeight = -h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        dc = ::CreateCompatibleDC(nullptr);
        bitmap = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = ::SelectObject(dc, bitmap);
        for (int i = 0; i < w * h; ++i)
            bits[i] = fill;
    }
    ~Canvas()
    {
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
    }
    // The destructor deletes the context and the bitmap, so a copy would delete them twice.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint32_t At(int x, int y) const
    {
        ::GdiFlush();
        // The top byte carries no colour and is masked off. Rows have no padding at 32 bits per
        // pixel: (3, 2) on a 200-wide canvas is bits[403]. Coordinates are not checked.
        return bits[y * width + x] & 0xFFFFFF;
    }

    int width, height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Points into the bitmap's own memory and is valid only as long as the bitmap lives.
    uint32_t* bits = nullptr;
};

// Puts a frame into the view as a fetch would, and a copy of it drawn unshifted as reference.
void ShowFrame(CQuorvantView& view, int w, int h, Canvas*& reference)
{
    std::vector<uint8_t> payload = MakePayload(w, h);
    ASSERT_TRUE(view.Frame().CreateFromInfo(reinterpret_cast<const BITMAPINFO*>(payload.data()),
                                            payload.data() + FRAME_INFO_SIZE, payload.size() - FRAME_INFO_SIZE));
    view.SetScrollSize(w, h);
    reference = new Canvas(w, h, kBlack);
    HDC src = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(src, view.Frame().Bitmap());
    ::BitBlt(reference->dc, 0, 0, w, h, src, 0, 0, SRCCOPY);
    ::SelectObject(src, old);
    ::DeleteDC(src);
}

// WM_PRINTCLIENT is sent without asking for the background, so a caller that wants it painted
// passes erase and gets the erase message first, as in a normal paint.
void PrintClient(HWND hWnd, HDC hdc, bool erase)
{
    if (erase)
        ::SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    ::SendMessageW(hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), PRF_CLIENT);
}

} // namespace

TEST(Painting, PrintClientDrawsTheFrameShiftedAndRestoresTheOrigin)
{
    ViewHost h(200, 200);
    Canvas* ref = nullptr;
    ShowFrame(h.view, 240, 320, ref);
    std::unique_ptr<Canvas> refOwner(ref);
    h.view.SetScrollOffset(10, 20);

    Canvas canvas(200, 200, kBlack);
    ::SetViewportOrgEx(canvas.dc, 5, 7, nullptr);
    // The canvas starts with its origin at (5, 7). The drawing must not add that to its own shift:
    // canvas pixel (0, 0) has to be frame pixel (10, 20), and afterwards the origin must be (5, 7)
    // again.
    PrintClient(h.view.m_hWnd, canvas.dc, false);

    POINT origin = {};
    ::GetViewportOrgEx(canvas.dc, &origin);
    EXPECT_EQ(5, origin.x);
    EXPECT_EQ(7, origin.y);
    // The canvas's own bitmap must still be selected, or the reads below would not see what was
    // drawn last.
    EXPECT_EQ(canvas.bitmap, ::GetCurrentObject(canvas.dc, OBJ_BITMAP));

    int mismatches = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (canvas.At(x, y) != ref->At(x + 10, y + 20))
                ++mismatches;
    EXPECT_EQ(0, mismatches);
    // If neighbours were equal, a picture off by one pixel could pass the comparison above.
    EXPECT_NE(ref->At(10, 20), ref->At(11, 20)) << "the pattern must tell neighbours apart";
}

TEST(Painting, AreaBesideASmallFrameIsWhite)
{
    ViewHost h(200, 200);
    Canvas* ref = nullptr;
    ShowFrame(h.view, 100, 80, ref);
    std::unique_ptr<Canvas> refOwner(ref);
    const SIZE client = h.Client();

    Canvas canvas(client.cx, client.cy, kBlack);
    PrintClient(h.view.m_hWnd, canvas.dc, true);
    EXPECT_EQ(ref->At(0, 0), canvas.At(0, 0));
    // The frame covers x 0 to 99 and y 0 to 79. This is its last pixel, and the next two checks
    // take the first column and the first row beyond it.
    EXPECT_EQ(ref->At(99, 79), canvas.At(99, 79));
    EXPECT_EQ(kWhite, canvas.At(100, 0));
    EXPECT_EQ(kWhite, canvas.At(0, 80));
    EXPECT_EQ(kWhite, canvas.At(client.cx - 1, client.cy - 1));
}

TEST(Painting, NoFrameShowsOnlyWhite)
{
    ViewHost h(200, 200);
    const SIZE client = h.Client();
    // Starts black, so a pixel that nobody paints is counted as an error.
    Canvas canvas(client.cx, client.cy, kBlack);
    // A result of 1 tells Windows that the background has been erased.
    EXPECT_EQ(1, ::SendMessageW(h.view.m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc), 0));
    PrintClient(h.view.m_hWnd, canvas.dc, false);
    int nonWhite = 0;
    for (int y = 0; y < client.cy; ++y)
        for (int x = 0; x < client.cx; ++x)
            nonWhite += canvas.At(x, y) != kWhite;
    EXPECT_EQ(0, nonWhite);
}

TEST(Painting, WindowPaintShowsTheScrolledFrameOnScreen)
{
    ViewHost h(200, 200);
    Canvas* ref = nullptr;
    ShowFrame(h.view, 240, 320, ref);
    std::unique_ptr<Canvas> refOwner(ref);
    h.view.SetScrollOffset(40, 100);
    h.view.Invalidate();
    // Sends the paint at once instead of waiting for the message loop, so the window can be read
    // right below.
    h.view.UpdateWindow();

    Canvas screen(200, 200, kBlack);
    HDC windowDC = ::GetDC(h.view.m_hWnd);
    ::BitBlt(screen.dc, 0, 0, 200, 200, windowDC, 0, 0, SRCCOPY);
    ::ReleaseDC(h.view.m_hWnd, windowDC);
    int mismatches = 0;
    // Every seventh pixel each way gives 29 by 29 samples, enough to notice a wrong offset.
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 200; x += 7)
            if (screen.At(x, y) != ref->At(x + 40, y + 100))
                ++mismatches;
    EXPECT_EQ(0, mismatches);
}

// A scroll moves the pixels already on screen and repaints only the strip it uncovered, in
// the paint the scroll itself causes. Nothing else is repainted here, so pixels moved the
// wrong way would stay on screen.
TEST(Painting, AfterEachScrollTheScreenShowsTheFrameAtTheNewOffset)
{
    // Every case starts at (10, 30), off the edges on both axes.
    struct Case {
        // The expected steps match a hundredth of the frame size per line (320 / 100 = 3 down, 240
        // / 100 = 2 across) and a tenth per page (240 / 10 = 24). A wheel notch moves 9, three
        // vertical lines.
        const char* name;
        UINT message;
        WPARAM wParam;
        POINT expected;
    } cases[] = {
        {"line down", WM_VSCROLL, SB_LINEDOWN, {10, 33}},
        {"line up", WM_VSCROLL, SB_LINEUP, {10, 27}},
        {"page right", WM_HSCROLL, SB_PAGERIGHT, {34, 30}},
        {"line left", WM_HSCROLL, SB_LINELEFT, {8, 30}},
        {"thumb dragged down", WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), {10, 77}},
        {"wheel notch down", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), {10, 39}},
        {"wheel notch up", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), {10, 21}},
    };
    ViewHost h(200, 200);
    Canvas* ref = nullptr;
    ShowFrame(h.view, 240, 320, ref);
    std::unique_ptr<Canvas> refOwner(ref);
    Canvas screen(200, 200, kBlack);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts every case back to the same start, so none depends on where the one before it
        // ended.
        h.view.SetScrollOffset(10, 30);
        h.view.Invalidate();
        h.Settle(); // the frame on screen at the start offset
        // The message carries position 0 while the case expects 77, so the position has to come
        // from the scroll bar itself and is set there first.
        if (c.message == WM_VSCROLL && LOWORD(c.wParam) == SB_THUMBTRACK)
            ::SetScrollPos(h.view.m_hWnd, SB_VERT, c.expected.y, FALSE);
        ::SendMessageW(h.view.m_hWnd, c.message, c.wParam, 0);
        // Carries out only what the scroll itself left to repaint. An Invalidate here would redraw
        // everything and hide pixels that were moved wrongly.
        h.view.UpdateWindow();
        ASSERT_EQ(h.Offset().x, c.expected.x);
        ASSERT_EQ(h.Offset().y, c.expected.y);
        ASSERT_GT(h.counts.paints, 0) << "the scroll repainted what it uncovered";

        HDC windowDC = ::GetDC(h.view.m_hWnd);
        ::BitBlt(screen.dc, 0, 0, 200, 200, windowDC, 0, 0, SRCCOPY);
        ::ReleaseDC(h.view.m_hWnd, windowDC);
        int mismatches = 0;
        POINT first = {-1, -1};
        // The counter rises only on a wrong pixel, so the first one is kept and the later ones are
        // just counted. A position of -1,-1 means that none was wrong.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (screen.At(x, y) != ref->At(x + c.expected.x, y + c.expected.y) && mismatches++ == 0)
                    first = {x, y};
        EXPECT_EQ(mismatches, 0) << "first wrong pixel at " << first.x << "," << first.y;
    }
}

TEST(Painting, PaintingLeavesNoGdiObjectBehind)
{
    ViewHost h(200, 200);
    Canvas* ref = nullptr;
    ShowFrame(h.view, 240, 320, ref);
    std::unique_ptr<Canvas> refOwner(ref);
    Canvas canvas(200, 200, kBlack);
    PrintClient(h.view.m_hWnd, canvas.dc, true); // first use may create cached stock objects
    h.view.Invalidate();
    h.view.UpdateWindow();

    const int before = LiveGdiObjects();
    for (int i = 0; i < 20; ++i) {
        PrintClient(h.view.m_hWnd, canvas.dc, true);
        h.view.Invalidate();
        h.view.UpdateWindow();
    }
    EXPECT_EQ(before, LiveGdiObjects());

    // The frame bitmap is free to be selected elsewhere: no paint context kept it.
    HDC probe = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(probe, h.view.Frame().Bitmap());
    EXPECT_NE(nullptr, old);
    ::SelectObject(probe, old);
    ::DeleteDC(probe);
}
