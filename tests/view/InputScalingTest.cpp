// Where a mouse event in the view lands on the device, case by case.
#include <gtest/gtest.h>

#include "InputForwarding.h"

// Each axis is (client + offset) * 65536 / frame size, cut towards zero. The last pixel of 240
// gives 239 * 65536 / 240 = 65262, and -24 gives -6553 rather than -6554. Points outside the frame
// are not clamped: 300 becomes 81920.
TEST(InputScaling, TheFramePixelUnderThePointerIsNormalisedToTheDeviceSpan)
{
    struct Case {
        const char* name;
        POINT client, offset;
        int frameW, frameH;
        int32_t dx, dy;
    } cases[] = {
        {"centre", {120, 160}, {0, 0}, 240, 320, 32768, 32768},
        {"last pixel", {239, 319}, {0, 0}, 240, 320, 65262, 65331},
        {"origin", {0, 0}, {0, 0}, 240, 320, 0, 0},
        {"scrolled down", {0, 0}, {0, 100}, 240, 480, 0, 13653},
        {"scrolled right", {0, 0}, {120, 0}, 240, 320, 32768, 0},
        {"scrolled right and down", {20, 30}, {100, 60}, 480, 480, 16384, 12288},
        {"right of the frame", {300, 0}, {0, 0}, 240, 320, 81920, 0},
        {"left of and above the view", {-24, -1}, {0, 0}, 240, 320, -6553, -204},
        {"rotated frame", {319, 239}, {0, 0}, 320, 240, 65331, 65262},
    };
    for (const Case& c : cases) {
        // Called without a window, so any offset can be given directly; the flags must come back
        // exactly as passed in.
        const WireInputRecord r = MouseRecordAt(c.client, c.offset, c.frameW, c.frameH, 0x8002);
        EXPECT_EQ(r.type, static_cast<uint32_t>(WIRE_INPUT_MOUSE)) << c.name;
        EXPECT_EQ(r.mi.dx, c.dx) << c.name;
        EXPECT_EQ(r.mi.dy, c.dy) << c.name;
        EXPECT_EQ(r.mi.dwFlags, 0x8002u) << c.name;
        EXPECT_EQ(r.mi.mouseData, 0u) << c.name;
    }
}
