// Frames at screen sizes other than the handheld's default. Each size is a Wine virtual
// desktop of its own, so the capture runs in a child copy of this program started in that
// desktop. A separate program, because in one prefix the screen metrics of every running
// process follow the newest virtual desktop.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "FrameCapture.h"
#include "PellisardExport.h"
#include "ScreenPattern.h"

namespace {

const wchar_t kCaptureRole[] = L"--capture-pattern";

// Child: shows the pattern on its screen, fetches a frame through the export and writes
// "width height biSizeImage cbPayload" and the comparison to the result file.
int RunCapture(const std::wstring& resultPath)
{
    FILE* out = _wfopen(resultPath.c_str(), L"wb");
    if (out == nullptr)
        return 2;
    PellisardExport dll;
    PatternWindow pattern;
    int code = 3;
    if (dll.Loaded() && pattern.Shown()) {
        const CapturedFrame frame = CapturePattern(dll, pattern);
        if (frame.payload.size() >= sizeof(BITMAPINFOHEADER)) {
            const BITMAPINFOHEADER& h = PayloadHeader(frame.payload);
            std::fprintf(out, "%ld %ld %lu %u\n%s\n", h.biWidth, h.biHeight, h.biSizeImage, frame.reply.cbPayload,
                         frame.difference.empty() ? "match" : frame.difference.c_str());
            code = 0;
        } else {
            std::fprintf(out, "no frame decoded: %s\n", frame.difference.c_str());
        }
    }
    std::fclose(out);
    return code;
}

struct SizeCase {
    const wchar_t* size;
    long width, height;
    unsigned long sizeImage, cbPayload;
};

class FrameAtScreenSize : public testing::TestWithParam<SizeCase> {};

TEST_P(FrameAtScreenSize, MatchesTheScreen)
{
    const SizeCase& c = GetParam();
    const std::wstring desktop = std::wstring(L"qvdev") + c.size;
    DesktopSizeSetting setting(desktop, c.size);
    ASSERT_TRUE(setting.Set());

    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring resultPath = std::wstring(temp) + L"qv-capture-" + c.size + L".txt";
    DeleteFileW(resultPath.c_str());
    DWORD exitCode = 0;
    {
        ChildProcess child(std::wstring(kCaptureRole) + L" \"" + resultPath + L"\"", desktop);
        ASSERT_TRUE(child.Started());
        exitCode = child.Wait(60000);
    }
    const std::string result = TakeResultFile(resultPath);
    ASSERT_EQ(exitCode, 0u) << result;
    std::istringstream in(result);
    long width = 0, height = 0;
    unsigned long sizeImage = 0, cbPayload = 0;
    in >> width >> height >> sizeImage >> cbPayload;
    std::string comparison;
    std::getline(in >> std::ws, comparison);

    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(sizeImage, c.sizeImage);
    EXPECT_EQ(cbPayload, c.cbPayload);
    EXPECT_EQ(comparison, "match");
}

// 241 pixels pad every row to 484 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameAtScreenSize,
                         testing::Values(SizeCase{L"241x320", 241, 320, 484ul * 320, 1064 + 484ul * 320},
                                         SizeCase{L"480x640", 480, 640, 614400, 615464}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return "W" + std::to_string(info.param.width) + "H" + std::to_string(info.param.height);
                         });

} // namespace

int main(int argc, char** argv)
{
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    if (wargv != nullptr && wargc == 3 && lstrcmpW(wargv[1], kCaptureRole) == 0) {
        const int code = RunCapture(wargv[2]);
        LocalFree(wargv);
        return code;
    }
    LocalFree(wargv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
