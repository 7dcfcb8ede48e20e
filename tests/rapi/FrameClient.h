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
    // Read a byte at a time (from the stream's read-ahead), inflating as they come: a stream
    // that ends before cbCompressed is seen there, where reading on would wait for bytes that a
    // faulty device never sends.
    WholeStreamInflater inflater(frame.header.cbCompressed, frame.header.cbPayload);
    uint32_t got = 0;
    for (bool more = true; more && got < frame.header.cbCompressed; ++got) {
        BYTE byte = 0;
        if (!ReadExactly(stream, &byte, 1))
            return "the compressed bytes ended after " + std::to_string(got) + " of " +
                   std::to_string(frame.header.cbCompressed);
        more = inflater.Feed(&byte, 1);
    }
    return inflater.Finish(frame.payload);
}
