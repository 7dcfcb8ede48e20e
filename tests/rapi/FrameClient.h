// The viewer's side of one screen request, for tests: CMD_SCREEN, the reply, and its block
// inflated as exactly one zlib stream.
#pragma once

// RapiTestSupport.h first: it brings winsock2.h, which must come before windows.h.
#include "RapiTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

#include "Protocol.h"
#include "WholeZlibStream.h"

struct DecodedFrame {
    FrameReplyHeader header = {};
    std::vector<BYTE> payload;
    // The info header; all zero when the payload cannot hold the info block (no frame fetched).
    BITMAPINFOHEADER Info() const
    {
        BITMAPINFOHEADER info = {};
        if (payload.size() >= FRAME_INFO_SIZE)
            std::memcpy(&info, payload.data(), sizeof(info));
        return info;
    }
};

// What kept a whole frame from arriving; empty when the reply came whole and its block is one
// zlib stream that ends at cbCompressed and inflates to exactly cbPayload bytes.
inline std::string FetchFrame(IRAPIStream* stream, DecodedFrame& frame)
{
    frame.payload.clear();
    if (!WriteWord(stream, CMD_SCREEN))
        return "the request could not be written";
    if (!ReadExactly(stream, &frame.header, sizeof(frame.header)))
        return "the reply's header did not arrive";
    if (frame.header.dwTag != CMD_SCREEN || frame.header.cbCompressed == 0 ||
        frame.header.cbPayload < FRAME_INFO_SIZE)
        return "the reply's header is not a frame's: tag " + std::to_string(frame.header.dwTag) + ", " +
               std::to_string(frame.header.cbCompressed) + " compressed, " + std::to_string(frame.header.cbPayload) +
               " payload bytes";
    std::vector<BYTE> compressed(frame.header.cbCompressed);
    if (!ReadExactly(stream, compressed.data(), frame.header.cbCompressed))
        return "the compressed bytes did not all arrive";
    return InflateWholeStream(compressed.data(), compressed.size(), frame.header.cbPayload, frame.payload);
}
