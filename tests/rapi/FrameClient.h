// The viewer's side of one screen request, for tests: CMD_SCREEN, the reply, zlib's uncompress.
#pragma once

// RapiTestSupport.h first: it brings winsock2.h, which must come before windows.h.
#include "RapiTestSupport.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "Protocol.h"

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

// True when a whole reply arrived and its payload decompressed to exactly cbPayload bytes.
inline bool FetchFrame(IRAPIStream* stream, DecodedFrame& frame)
{
    if (!WriteWord(stream, CMD_SCREEN) || !ReadExactly(stream, &frame.header, sizeof(frame.header)) ||
        frame.header.dwTag != CMD_SCREEN || frame.header.cbCompressed == 0 ||
        frame.header.cbPayload < FRAME_INFO_SIZE)
        return false;
    std::vector<BYTE> compressed(frame.header.cbCompressed);
    if (!ReadExactly(stream, compressed.data(), frame.header.cbCompressed))
        return false;
    frame.payload.assign(frame.header.cbPayload, 0);
    uLongf size = frame.header.cbPayload;
    return uncompress(frame.payload.data(), &size, compressed.data(), frame.header.cbCompressed) == Z_OK &&
           size == frame.header.cbPayload;
}
