// The x86 Pellisard.dll's frame of the test pattern on the emulated handheld's 240x320 screen,
// written to a file for the ARM loader to compare its frame of the same screen with.
//
//   x86_reference_frame OUT.bin
#include <windows.h>

#include <cstdio>

#include "FrameCapture.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    PellisardExport dll;
    PatternWindow pattern;
    if (!dll.Loaded() || !pattern.Shown() || pattern.Width() != 240 || pattern.Height() != 320) {
        std::fprintf(stderr, "x86_reference_frame: needs Pellisard.dll and the 240x320 handheld screen\n");
        return 1;
    }
    const CapturedFrame frame = CapturePattern(dll, pattern);
    if (!frame.difference.empty()) {
        std::fprintf(stderr, "x86_reference_frame: the frame is not the pattern: %s\n", frame.difference.c_str());
        return 1;
    }
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 1;
    const size_t written = std::fwrite(frame.reply.compressed.data(), 1, frame.reply.compressed.size(), out);
    return std::fclose(out) == 0 && written == frame.reply.compressed.size() ? 0 : 1;
}
