// The scroll base's arithmetic, case by case: clamping, steps, requests and wheel turns.
#include <gtest/gtest.h>

#include "ScrollMath.h"

// Valid offsets run from 0 to total - client: 480 over 200 ends at 280, so 300 becomes 280 and -5
// becomes 0. When the picture fits, 0 is the only offset, whatever was asked for.
TEST(ScrollMath, OffsetsAreClampedToThePicture)
{
    struct Case {
        int offset, total, client, expected;
    } cases[] = {
        {50, 480, 200, 50}, {280, 480, 200, 280}, {300, 480, 200, 280}, {-5, 480, 200, 0},
        {10, 100, 200, 0},  {0, 0, 0, 0},         {7, 200, 200, 0},     {-1, 100, 200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrollmath::ClampOffset(c.offset, c.total, c.client), c.expected)
            << c.offset << " in " << c.total << " over " << c.client;
}

TEST(ScrollMath, ArrowsStepAHundredthAndTroughsATenthButAtLeastOnePixel)
{
    // Quotients are cut to whole pixels and then held to the minimum: 9 gives 0 for both steps,
    // raised to 1. Empty and negative totals end at 1 too.
    struct Case {
        int total, line, page;
    } cases[] = {
        {240, 2, 24}, {320, 3, 32}, {1000, 10, 100}, {100, 1, 10}, {50, 1, 5}, {9, 1, 1}, {0, 1, 1}, {-50, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scrollmath::LineStep(c.total), c.line) << c.total;
        EXPECT_EQ(scrollmath::PageStep(c.total), c.page) << c.total;
    }
}

// Rows on both sides of a limit pin where clamping sets in: a page of 30 takes 69 to 99 and 70
// exactly to 100. The track position 55 counts for the two thumb codes alone.
TEST(ScrollMath, RequestsMoveByTheirStepAndStopAtTheEnds)
{
    struct Case {
        int pos, code, expected;
    } cases[] = {
        // Line 3, page 30, offsets 0..100, the thumb dragged to 55.
        {10, SB_LINEUP, 7},      {3, SB_LINEUP, 0},          {2, SB_LINEUP, 0},
        {10, SB_LINEDOWN, 13},   {96, SB_LINEDOWN, 99},      {97, SB_LINEDOWN, 100},
        {100, SB_LINEDOWN, 100}, {40, SB_PAGEUP, 10},        {29, SB_PAGEUP, 0},
        {60, SB_PAGEDOWN, 90},   {69, SB_PAGEDOWN, 99},      {70, SB_PAGEDOWN, 100},
        {10, SB_THUMBTRACK, 55}, {10, SB_THUMBPOSITION, 55}, {42, SB_TOP, 0},
        {42, SB_BOTTOM, 100},    {42, SB_ENDSCROLL, 42},     {42, 99, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrollmath::RequestedPosition(c.pos, c.code, 3, 30, 100, 55), c.expected)
            << "code " << c.code << " from " << c.pos;
    // A picture exactly as large as the client area has only offset 0.
    EXPECT_EQ(scrollmath::RequestedPosition(0, SB_LINEDOWN, 1, 1, 0, 0), 0);
    EXPECT_EQ(scrollmath::RequestedPosition(0, SB_PAGEDOWN, 1, 1, 0, 0), 0);
}

// The sign of the delta picks the direction, and 0 goes with the negative ones. Positive means up
// on the vertical wheel but right on the horizontal one.
TEST(ScrollMath, WheelTurnsBecomeLineOrPageRequests)
{
    struct Case {
        int delta;
        bool pages, horizontal;
        int code;
    } cases[] = {
        {120, false, false, SB_LINEUP},   {-120, false, false, SB_LINEDOWN}, {0, false, false, SB_LINEDOWN},
        {120, true, false, SB_PAGEUP},    {-1, true, false, SB_PAGEDOWN},    {120, false, true, SB_LINERIGHT},
        {-120, false, true, SB_LINELEFT}, {120, true, true, SB_PAGERIGHT},   {-120, true, true, SB_PAGELEFT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrollmath::WheelScrollCode(c.delta, c.pages, c.horizontal), c.code)
            << c.delta << (c.pages ? " pages" : " lines") << (c.horizontal ? " horizontal" : " vertical");
}

TEST(ScrollMath, WheelUnitsScrollPerStartedNotchAndKeepTheRest)
{
    // Steps are (remainder + delta) * stepsPerNotch / 120, rounded away from zero; (remainder +
    // delta) % 120 is kept with its sign. So 100 - 40 = 60 at 3 per notch is 180 units: two steps,
    // 60 kept. At 0 per notch nothing scrolls, but 50 + 30 = 80 is still kept.
    struct Case {
        int remainder, delta, stepsPerNotch, steps, left;
    } cases[] = {
        {0, 120, 3, 3, 0},   {0, -120, 3, 3, 0}, {0, 60, 3, 2, 60},  {60, 60, 3, 3, 0},    {0, 40, 1, 1, 40},
        {0, -30, 1, 1, -30}, {0, 240, 3, 6, 0},  {0, 300, 1, 3, 60}, {100, -40, 3, 2, 60}, {-90, 30, 1, 1, -60},
        {0, 120, 0, 0, 0},   {50, 30, 0, 0, 80}, {0, 0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        const scrollmath::WheelTurn turn = scrollmath::TurnWheel(c.remainder, c.delta, c.stepsPerNotch);
        EXPECT_EQ(turn.steps, c.steps) << c.remainder << " + " << c.delta << " at " << c.stepsPerNotch;
        EXPECT_EQ(turn.remainder, c.left) << c.remainder << " + " << c.delta << " at " << c.stepsPerNotch;
    }
}
