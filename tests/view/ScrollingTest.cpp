/*
 * Sends scroll bar, wheel, resize and settings messages to a view and checks where its frame ends
 * up. Each test builds its own ViewHost with a 200 x 200 client; SetScrollSize then gives the
 * frame's size, from which the steps and limits follow. The messages are sent, not posted, so the
 * view has handled them before the next line reads its state. The largest offset on an axis is
 * frame size minus client size, or 0 when the frame fits.
 */
#include <gtest/gtest.h>

#include "ViewHost.h"

namespace {

SCROLLINFO BarInfo(HWND hWnd, int bar)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ::GetScrollInfo(hWnd, bar, &si);
    return si;
}

// The turn travels in the high word of wParam. Going through short and WORD keeps its sign in 16
// bits: -120 is sent as 0xFF88 and reads back as -120. The low word 0 says that no keys are held.
void Wheel(ViewHost& h, int delta, UINT message = WM_MOUSEWHEEL)
{
    ::SendMessageW(h.view.m_hWnd, message, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), 0);
}

} // namespace

TEST(Scrolling, FrameLargerThanClientSetsBarsStepsAndLimits)
{
    ViewHost h(200, 200);
    h.view.SetScrollSize(240, 320);

    const SIZE client = h.Client();
    ASSERT_EQ(200, client.cx);
    ASSERT_EQ(200, client.cy);
    EXPECT_TRUE(h.HasHBar());
    EXPECT_TRUE(h.HasVBar());
    EXPECT_EQ(2, h.view.m_sizeLine.cx);
    EXPECT_EQ(3, h.view.m_sizeLine.cy);
    EXPECT_EQ(24, h.view.m_sizePage.cx);
    EXPECT_EQ(32, h.view.m_sizePage.cy);

    const SCROLLINFO vert = BarInfo(h.view.m_hWnd, SB_VERT);
    EXPECT_EQ(0, vert.nMin);
    // The bar's range is inclusive, so 320 pixels run from 0 to 319. With a page of 200 the thumb
    // stops at 319 - 200 + 1 = 120, which is also the largest offset.
    EXPECT_EQ(319, vert.nMax);
    EXPECT_EQ(200u, vert.nPage);
    const SCROLLINFO horz = BarInfo(h.view.m_hWnd, SB_HORZ);
    EXPECT_EQ(239, horz.nMax);
    EXPECT_EQ(200u, horz.nPage);

    ::SendMessageW(h.view.m_hWnd, WM_VSCROLL, SB_BOTTOM, 0);
    ::SendMessageW(h.view.m_hWnd, WM_HSCROLL, SB_RIGHT, 0);
    EXPECT_EQ(40, h.Offset().x);
    EXPECT_EQ(120, h.Offset().y);
    EXPECT_EQ(120, ::GetScrollPos(h.view.m_hWnd, SB_VERT));
    EXPECT_EQ(40, ::GetScrollPos(h.view.m_hWnd, SB_HORZ));
}

TEST(Scrolling, StepsFollowTheTotalSizeWithAMinimumOfOne)
{
    ViewHost h(200, 200);
    // A line step is a hundredth of the frame's size and a page step a tenth, cut to whole pixels:
    // 199 gives 1 and 19. A result of 0, as for 9 / 10 or an empty frame, becomes 1.
    struct Row {
        int cx, cy, lineX, lineY, pageX, pageY;
    } rows[] = {
        {50, 320, 1, 3, 5, 32},
        {9, 5, 1, 1, 1, 1},
        {0, 0, 1, 1, 1, 1},
        {1000, 199, 10, 1, 100, 19},
    };
    for (const Row& r : rows) {
        h.view.SetScrollSize(r.cx, r.cy);
        EXPECT_EQ(r.lineX, h.view.m_sizeLine.cx) << r.cx << "x" << r.cy;
        EXPECT_EQ(r.lineY, h.view.m_sizeLine.cy) << r.cx << "x" << r.cy;
        EXPECT_EQ(r.pageX, h.view.m_sizePage.cx) << r.cx << "x" << r.cy;
        EXPECT_EQ(r.pageY, h.view.m_sizePage.cy) << r.cx << "x" << r.cy;
    }
}

TEST(Scrolling, NoFrameMeansNoBarsAndAnInertWheel)
{
    ViewHost h(200, 200);
    EXPECT_FALSE(h.HasHBar());
    EXPECT_FALSE(h.HasVBar());
    Wheel(h, -120);
    Wheel(h, -120, WM_MOUSEHWHEEL);
    ::SendMessageW(h.view.m_hWnd, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(0, h.Offset().x);
    EXPECT_EQ(0, h.Offset().y);
}

// 240 x 320 in a 200 x 200 client: x has line 2, page 24, max 40; y has line 3, page 32, max 120.
TEST(Scrolling, ScrollBarRequests)
{
    struct Row {
        int bar, start, code, expected;
    } rows[] = {
        {SB_VERT, 30, SB_LINEUP, 27},     {SB_VERT, 2, SB_LINEUP, 0},
        {SB_VERT, 0, SB_LINEDOWN, 3},     {SB_VERT, 119, SB_LINEDOWN, 120},
        {SB_VERT, 116, SB_LINEDOWN, 119}, {SB_VERT, 120, SB_LINEDOWN, 120},
        {SB_VERT, 40, SB_PAGEUP, 8},      {SB_VERT, 31, SB_PAGEUP, 0},
        {SB_VERT, 50, SB_PAGEDOWN, 82},   {SB_VERT, 100, SB_PAGEDOWN, 120},
        {SB_VERT, 77, SB_TOP, 0},         {SB_VERT, 7, SB_BOTTOM, 120},
        {SB_VERT, 33, SB_ENDSCROLL, 33},  {SB_VERT, 33, 99, 33},
        {SB_HORZ, 39, SB_LINERIGHT, 40},  {SB_HORZ, 1, SB_LINELEFT, 0},
        {SB_HORZ, 20, SB_PAGERIGHT, 40},  {SB_HORZ, 30, SB_PAGELEFT, 6},
        {SB_HORZ, 5, SB_RIGHT, 40},       {SB_HORZ, 5, SB_LEFT, 0},
    };
    ViewHost h(200, 200);
    h.view.SetScrollSize(240, 320);
    for (const Row& r : rows) {
        const bool vert = r.bar == SB_VERT;
        // Setting both axes afresh keeps the rows independent of each other. Steps that overshoot
        // stop at the ends: 119 + 3 gives 120, and 31 - 32 gives 0. Code 99 is no known request
        // and must move nothing.
        h.view.SetScrollOffset(vert ? 0 : r.start, vert ? r.start : 0);
        ::SendMessageW(h.view.m_hWnd, vert ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(r.code, 0), 0);
        const POINT pt = h.Offset();
        EXPECT_EQ(r.expected, vert ? pt.y : pt.x)
            << (vert ? "vertical" : "horizontal") << " from " << r.start << " code " << r.code;
        // The bar keeps its own position, so a request that moved only the picture would show up
        // here.
        EXPECT_EQ(r.expected, ::GetScrollPos(h.view.m_hWnd, r.bar)) << "bar position, code " << r.code;
    }
}

// SetScrollPos moves the bar without telling the view, and the messages carry position 0 in their
// high word. The offsets 77 and 13 can therefore only come from asking the bar.
TEST(Scrolling, ThumbRequestsTakeTheBarsTrackPosition)
{
    ViewHost h(200, 200);
    h.view.SetScrollSize(240, 320);
    // Outside a drag the bar reports its own position as the track position.
    ::SetScrollPos(h.view.m_hWnd, SB_VERT, 77, FALSE);
    ::SendMessageW(h.view.m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
    EXPECT_EQ(77, h.Offset().y);
    ::SetScrollPos(h.view.m_hWnd, SB_HORZ, 13, FALSE);
    ::SendMessageW(h.view.m_hWnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    EXPECT_EQ(13, h.Offset().x);
}

TEST(Scrolling, RequestsAlongAnAxisWhereTheFrameFitsAreIgnored)
{
    ViewHost h(200, 200);
    h.view.SetScrollSize(100, 320);
    ::SendMessageW(h.view.m_hWnd, WM_HSCROLL, SB_RIGHT, 0);
    ::SendMessageW(h.view.m_hWnd, WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(0, h.Offset().x);
    EXPECT_FALSE(h.HasHBar());
}

TEST(Scrolling, GrowingTheWindowClampsThePositionAndHidesTheBar)
{
    ViewHost h(200, 200);
    h.view.SetScrollSize(240, 320);
    h.view.SetScrollOffset(40, 120);
    ASSERT_EQ(120, h.Offset().y);

    h.SizeForClient(200, 260); // still scrollable: largest position 60
    EXPECT_EQ(60, h.Offset().y);
    EXPECT_EQ(60, ::GetScrollPos(h.view.m_hWnd, SB_VERT));
    EXPECT_EQ(40, h.Offset().x);

    // Taller than the frame: back to the top and no vertical bar.
    ::MoveWindow(h.view.m_hWnd, 0, 0, 200 + ViewHost::BarWidth(), 400 + ViewHost::BarHeight(), TRUE);
    EXPECT_EQ(0, h.Offset().y);
    EXPECT_FALSE(h.HasVBar());
    EXPECT_TRUE(h.HasHBar());
    // Without the vertical bar the client gains its width, so the largest x shrinks: a bar 16
    // pixels wide would leave 240 - 216 = 24, and the old 40 is clamped to that.
    EXPECT_EQ(240 - (200 + ViewHost::BarWidth()), h.Offset().x) << "the client also widened by the bar";
}

TEST(Scrolling, OneNotchIsThreeLineStepsEachRepainted)
{
    ViewHost h(200, 200);
    h.view.SetScrollSize(240, 320);
    h.view.SetScrollOffset(0, 30);
    h.Settle();

    Wheel(h, 120);
    // Three steps of 3 pixels: 30 - 9 = 21. Three paints mean that each step is drawn before the
    // next, not merged with it.
    EXPECT_EQ(21, h.Offset().y);
    EXPECT_EQ(3, h.counts.paints);
    EXPECT_EQ(3, h.counts.erases); // each uncovered strip is erased
    EXPECT_EQ(0, h.view.m_zDelta);

    Wheel(h, -120);
    EXPECT_EQ(30, h.Offset().y);
}

// What is kept is the part of the summed delta below a full notch of 120, before the
// multiplication by three lines. A started step counts as a whole one, so 60 * 3 = 180 units make
// two steps. The next message then works on 60 + 60 = 120, which gives the 360 units.
TEST(Scrolling, WheelRemaindersCarryOverToTheNextMessage)
{
    ViewHost h(200, 200);
    h.view.SetScrollSize(240, 320);
    h.view.SetScrollOffset(0, 120);

    Wheel(h, 60); // 180 units: two steps, 60 kept
    EXPECT_EQ(114, h.Offset().y);
    EXPECT_EQ(60, h.view.m_zDelta);
    Wheel(h, 60); // 360 units: three steps, nothing kept
    EXPECT_EQ(105, h.Offset().y);
    EXPECT_EQ(0, h.view.m_zDelta);

    Wheel(h, -30); // 90 units: one step down, -30 kept
    EXPECT_EQ(108, h.Offset().y);
    EXPECT_EQ(-30, h.view.m_zDelta);
}

TEST(Scrolling, PageScrollingWheelMovesAPagePerNotch)
{
    ViewHost h(200, 200);
    h.view.SetScrollSize(240, 320);
    // Set in the view directly, so the user's system setting stays untouched. A notch is now one
    // page request of 32 pixels instead of three line steps.
    h.view.m_nWheelLines = -1; // WHEEL_PAGESCROLL
    Wheel(h, -120);
    EXPECT_EQ(32, h.Offset().y);
    Wheel(h, -240); // two notches in one message
    EXPECT_EQ(96, h.Offset().y);
    Wheel(h, 60); // half a notch still takes one page
    EXPECT_EQ(64, h.Offset().y);
}

TEST(Scrolling, VerticalWheelScrollsSidewaysWhenTheFrameFitsVertically)
{
    ViewHost h(200, 200);
    h.view.SetScrollSize(400, 100); // line step across: 4
    Wheel(h, -120);
    EXPECT_EQ(12, h.Offset().x);
    EXPECT_EQ(0, h.Offset().y);
    Wheel(h, 120);
    EXPECT_EQ(0, h.Offset().x);
}

TEST(Scrolling, HorizontalWheelGoesRightForPositiveDeltas)
{
    ViewHost h(200, 200);
    h.view.SetScrollSize(400, 320);
    Wheel(h, 120, WM_MOUSEHWHEEL);
    EXPECT_EQ(12, h.Offset().x);
    EXPECT_EQ(0, h.Offset().y);
    // -40 * 3 = -120 units is exactly one step of 4 pixels, yet -40 stays, because the remainder
    // is counted in delta and not in units.
    Wheel(h, -40, WM_MOUSEHWHEEL); // one step back, -40 kept
    EXPECT_EQ(8, h.Offset().x);
    EXPECT_EQ(-40, h.view.m_zHDelta);

    // Fits across: the horizontal wheel never scrolls vertically.
    h.view.SetScrollSize(100, 320);
    Wheel(h, 120, WM_MOUSEHWHEEL);
    EXPECT_EQ(0, h.Offset().x);
    EXPECT_EQ(0, h.Offset().y);
}

TEST(Scrolling, SettingChangeRereadsTheWheelLines)
{
    ViewHost h(200, 200);
    h.view.SetScrollSize(240, 320);
    UINT saved = 3;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &saved, 0));
    // The last argument 0 suppresses the WM_SETTINGCHANGE broadcast, so the view cannot learn of
    // the new value before the test sends that message. The setting outlives the test; the checks
    // after this line are EXPECTs, which do not return early, so the restoring call at the end is
    // reached.
    ASSERT_TRUE(::SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 5, nullptr, 0));
    EXPECT_EQ(3, h.view.m_nWheelLines); // read only on the message

    ::SendMessageW(h.view.m_hWnd, WM_SETTINGCHANGE, SPI_SETWHEELSCROLLLINES, 0);
    EXPECT_EQ(5, h.view.m_nWheelLines);
    Wheel(h, -120);
    EXPECT_EQ(15, h.Offset().y);

    ::SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, saved, nullptr, 0);
}

TEST(Scrolling, SizeMessageGoesOnToDefaultProcessing)
{
    ViewHost h(200, 200);
    LRESULT result = -1;
    // FALSE means that the message is passed on, although the view has already taken its client
    // size from lParam. The window itself is not resized, so 120 and 90 can only come from the
    // message.
    EXPECT_FALSE(h.view.ProcessWindowMessage(h.view.m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 90), result));
    EXPECT_EQ(120, h.view.m_sizeClient.cx);
    EXPECT_EQ(90, h.view.m_sizeClient.cy);
    EXPECT_FALSE(h.view.ProcessWindowMessage(h.view.m_hWnd, WM_TIMER, 1, 0, result, 1)) << "only map 0 is served";
}
