/*
 * Checks that a device report survives being saved and loaded, and that a cut or absent file is
 * refused. One test does both in order: it saves a report to the temp directory, reads it back,
 * then overwrites the same file with a shortened copy.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "DeviceReport.h"

namespace {

std::string TempPath(const char* name)
{
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    // GetTempPathA ends the directory with a backslash, so the name is appended directly.
    return std::string(dir) + name;
}

} // namespace

TEST(DeviceReport, RoundTripAndRefusesAnUnfinishedFile)
{
    bench::DeviceReport out;
    out.width = 241;
    out.height = 320;
    // These fractions are sums of powers of two, so their short decimal forms are exact and the
    // lists can be compared with EXPECT_EQ.
    out.screenBlitFloorMs = {0.5, 0.25};
    out.injectMs = {1.5, 0.5};
    out.injectPressMs = {1.5};
    out.captureContextsMs = {0.125, 0.0625, 0.25};
    out.payloadLayoutMs = {0.75};
    bench::DeviceFrame encoded;
    encoded.encoded = true;
    encoded.captureMs = 1.125;
    encoded.compressMs = 3.5;
    encoded.cbCompressed = 4242;
    out.frames = {encoded, bench::DeviceFrame()};

    const std::string path = TempPath("qv-bench-report.txt");
    ASSERT_TRUE(bench::SaveDeviceReport(path, out));
    bench::DeviceReport in;
    ASSERT_TRUE(bench::LoadDeviceReport(path, &in));
    EXPECT_EQ(in.width, 241);
    EXPECT_EQ(in.height, 320);
    EXPECT_EQ(in.screenBlitFloorMs, out.screenBlitFloorMs);
    EXPECT_EQ(in.injectMs, out.injectMs);
    EXPECT_EQ(in.injectPressMs, out.injectPressMs);
    EXPECT_EQ(in.captureContextsMs, out.captureContextsMs);
    EXPECT_EQ(in.payloadLayoutMs, out.payloadLayoutMs);
    ASSERT_EQ(in.frames.size(), 2u);
    EXPECT_TRUE(in.frames[0].encoded);
    EXPECT_DOUBLE_EQ(in.frames[0].captureMs, 1.125);
    EXPECT_EQ(in.frames[0].cbCompressed, 4242u);
    EXPECT_FALSE(in.frames[1].encoded);

    // A reader that comes too early sees no report, not a short one.
    std::string text;
    {
        std::ifstream whole(path);
        std::getline(whole, text, '\0');
    }
    {
        std::ofstream cut(path, std::ios::trunc);
        // Everything from the first "end" on is dropped. The inner scopes close each stream, so
        // the cut text is on disk before the load.
        cut << text.substr(0, text.find("end"));
    }
    bench::DeviceReport untouched;
    EXPECT_FALSE(bench::LoadDeviceReport(path, &untouched));
    EXPECT_FALSE(bench::LoadDeviceReport(TempPath("qv-bench-no-such-report.txt"), &untouched));
    EXPECT_EQ(untouched.width, 0);
    std::remove(path.c_str());
}
