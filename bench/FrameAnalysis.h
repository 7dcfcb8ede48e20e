// Turns the event logs of the two ends into per-frame stage times. Frames are matched by
// order: the n-th screen request the view wrote is the n-th CMD_SCREEN the device read,
// because the stream carries one request at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "EventLog.h"

namespace bench {

// The device's side of one frame reply, in milliseconds.
struct DeviceFrame {
    double captureMs = 0;  // command read to compress start: contexts, blit, payload layout
    double blitMs = 0;     // the BitBlt from the screen inside the capture
    double compressMs = 0; // zlib compress of the payload
    double computeMs = 0;  // command read to compress end: the device's work before replying
    double replyMs = 0;    // compress end to the last reply write returned
    uint32_t cbCompressed = 0;
    bool encoded = false; // false for a reply without a frame (cbCompressed 0)
};

// Why the view asked for a frame.
enum class FrameCause { Poll, Fetch, Input };

// The view's side of one frame, in milliseconds.
struct ViewFrame {
    FrameCause cause = FrameCause::Poll;
    double waitMs = 0;       // request write start to the last compressed byte read
    double uncompressMs = 0; // zlib uncompress
    double rebuildMs = 0;    // uncompress end to paint start: DIB rebuild and invalidation
    double paintMs = 0;      // the WM_PAINT handling
    double totalMs = 0;      // the enclosing FetchFrame call or input message, to paint end
    uint32_t cbCompressed = 0;
    bool painted = false;
};

std::vector<DeviceFrame> AnalyseDeviceLog(const std::vector<Event>& events);
std::vector<ViewFrame> AnalyseViewLog(const std::vector<Event>& events);

} // namespace bench
