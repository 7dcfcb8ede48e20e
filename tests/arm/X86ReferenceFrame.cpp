// The x86 device library's frames, written to files for the ARM loader to compare its frames of
// the same screens with:
// - the test pattern on the emulated handheld's 240x320 screen, through the built Pellisard.dll;
// - a 240x320 screen of noise (every pixel's 16 bits used, so zlib stores it), through the
//   library with a table whose copy puts the noise into the capture bitmap: no window on a
//   5-5-5 screen can show such pixels.
//
//   x86_reference_frame PATTERN.bin NOISE.bin
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "FrameCapture.h"
#include "ScreenServer.h"

namespace {

const int kWidth = 240, kHeight = 320;

// The system's table with the screen's size fixed and the copy into the capture bitmap
// replaced by the noise; the capture bitmap itself is the system's.
struct NoiseScreen {
    DevicePlatform table; // first: the calls find the rest of the object through it
    BYTE* bits = nullptr;

    NoiseScreen()
    {
        table = SystemPlatform();
        table.getSystemMetrics = [](const DevicePlatform*, int index) {
            const DevicePlatform& system = SystemPlatform();
            return index == SM_CXSCREEN ? kWidth : index == SM_CYSCREEN ? kHeight : system.getSystemMetrics(&system, index);
        };
        table.createDIBSection = [](const DevicePlatform* os, HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                    HANDLE section, DWORD offset) -> HBITMAP {
            const DevicePlatform& system = SystemPlatform();
            HBITMAP bitmap = system.createDIBSection(&system, dc, info, usage, bits, section, offset);
            reinterpret_cast<NoiseScreen*>(const_cast<DevicePlatform*>(os))->bits =
                bitmap != nullptr ? static_cast<BYTE*>(*bits) : nullptr;
            return bitmap;
        };
        table.bitBlt = [](const DevicePlatform* os, HDC, int, int, int width, int height, HDC, int, int, DWORD) -> BOOL {
            BYTE* rows = reinterpret_cast<const NoiseScreen*>(os)->bits;
            if (rows == nullptr || width != kWidth || height != kHeight)
                return FALSE;
            // Bottom-up rows of 480 bytes (no padding at this width).
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const uint16_t pixel = NoisePixel(x, y);
                    std::memcpy(rows + (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 2, &pixel, 2);
                }
            return TRUE;
        };
    }
};

// The noise frame, checked to decode to exactly the noise; empty when it does not.
std::vector<uint8_t> NoiseFrame()
{
    NoiseScreen screen;
    ScriptedStream stream;
    {
        CScreenServer server(&stream, screen.table);
        server.SendScreen();
    }
    std::string error;
    const std::vector<FrameReply> replies = ParseReplies(stream.written, error);
    if (!error.empty()) {
        std::fprintf(stderr, "the noise frame's reply: %s\n", error.c_str());
        return {};
    }
    if (replies.size() != 1)
        return {};
    const std::vector<uint8_t>& payload = replies[0].payload;
    if (payload.size() != FRAME_INFO_SIZE + static_cast<size_t>(kWidth) * kHeight * 2)
        return {};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint16_t got;
            std::memcpy(&got, payload.data() + FRAME_INFO_SIZE + (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 2, 2);
            if (got != NoisePixel(x, y))
                return {};
        }
    return replies[0].compressed;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return false;
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), out);
    return std::fclose(out) == 0 && written == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    PellisardExport dll;
    PatternWindow pattern;
    if (!dll.Loaded() || !pattern.Shown() || pattern.Width() != kWidth || pattern.Height() != kHeight) {
        std::fprintf(stderr, "x86_reference_frame: needs Pellisard.dll and the 240x320 handheld screen\n");
        return 1;
    }
    const CapturedFrame frame = CapturePattern(dll, pattern);
    if (!frame.difference.empty()) {
        std::fprintf(stderr, "x86_reference_frame: the frame is not the pattern: %s\n", frame.difference.c_str());
        return 1;
    }
    const std::vector<uint8_t> noise = NoiseFrame();
    if (noise.empty()) {
        std::fprintf(stderr, "x86_reference_frame: no frame of the noise screen, or not the noise\n");
        return 1;
    }
    std::printf("pattern frame %zu bytes, noise frame %zu bytes\n", frame.reply.compressed.size(), noise.size());
    return WriteFile(argv[1], frame.reply.compressed) && WriteFile(argv[2], noise) ? 0 : 1;
}
