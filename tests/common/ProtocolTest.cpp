#include <gtest/gtest.h>

#include "Protocol.h"

namespace {

// The normalised coordinate both ends compute: pixel * 65536 / extent, truncated.
TEST(Protocol, NormaliseCoordinateTruncates)
{
    const struct {
        LONG pixel, extent, expected;
    } cases[] = {
        {0, 240, 0}, {120, 240, 32768}, {239, 240, 65262}, {1, 3, 21845}, {319, 320, 65331},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormaliseCoordinate(c.pixel, c.extent), c.expected) << c.pixel << "/" << c.extent;
}

} // namespace
