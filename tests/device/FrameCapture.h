// One screen frame fetched through the built Pellisard.dll and decoded, retried until the
// pattern window has reached the screen.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "FrameReplies.h"
#include "PellisardExport.h"
#include "ScreenPattern.h"

struct CapturedFrame {
    FrameReply reply;
    std::vector<uint8_t> payload;
    std::string difference = "no frame"; // empty when the frame shows the pattern
};

inline CapturedFrame CapturePattern(const PellisardExport& dll, const PatternWindow& pattern)
{
    CapturedFrame frame;
    // The X server shows the window a little after it is painted: tried until it has, for up
    // to 30 s, far more than it takes even on a loaded machine.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 30000) {
        ScriptedStream stream;
        stream.PushWord(CMD_SCREEN);
        stream.PushWord(CMD_CLOSE);
        dll.Serve(stream);
        std::string error;
        const std::vector<FrameReply> replies = ParseReplies(stream.written, error);
        if (!error.empty()) {
            frame.difference = error; // a faulty reply is not the screen's lag: no retry
            break;
        }
        if (replies.size() == 1) {
            frame.reply = replies[0];
            frame.payload = frame.reply.payload;
            const BITMAPINFOHEADER header = PayloadHeader(frame.payload);
            if (!frame.payload.empty() &&
                (header.biWidth != pattern.Width() || header.biHeight != pattern.Height())) {
                // A frame is captured at the size the screen has when it is asked for: the
                // window's lag changes pixels, never the size, so no later try can match.
                frame.difference = "the frame is " + std::to_string(header.biWidth) + "x" +
                                   std::to_string(header.biHeight) + ", the screen " +
                                   std::to_string(pattern.Width()) + "x" + std::to_string(pattern.Height());
                break;
            }
            frame.difference = CompareWithPattern(frame.payload, pattern.Width(), pattern.Height());
            if (frame.difference.empty())
                break;
        }
        PatternWindow::Pump(100);
    }
    return frame;
}
