// Splits what the device wrote into frame replies and inflates their payloads, each block
// checked to be exactly one zlib stream: the desktop's uncompress would not notice bytes behind
// the stream, which would be the device's memory sent across.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Protocol.h"
#include "WholeZlibStream.h"

struct FrameReply {
    uint32_t dwTag = 0;
    uint32_t cbCompressed = 0;
    uint32_t cbPayload = 0;
    std::vector<uint8_t> compressed;
    std::vector<uint8_t> payload; // inflated; empty when cbCompressed is 0 or the block is faulty
};

// Parses replies back to back. error names the first fault: the bytes end inside a reply, or a
// compressed block is not one zlib stream that ends at cbCompressed and inflates to cbPayload.
inline std::vector<FrameReply> ParseReplies(const std::vector<uint8_t>& bytes, std::string& error)
{
    std::vector<FrameReply> replies;
    size_t pos = 0;
    auto word = [&](uint32_t& w) {
        if (bytes.size() - pos < 4)
            return false;
        std::memcpy(&w, bytes.data() + pos, 4);
        pos += 4;
        return true;
    };
    while (pos < bytes.size()) {
        FrameReply r;
        if (!word(r.dwTag) || !word(r.cbCompressed) || !word(r.cbPayload) || bytes.size() - pos < r.cbCompressed) {
            if (error.empty())
                error = "bytes end inside a reply at offset " + std::to_string(pos);
            break;
        }
        r.compressed.assign(bytes.begin() + pos, bytes.begin() + pos + r.cbCompressed);
        pos += r.cbCompressed;
        if (r.cbCompressed != 0) {
            const std::string problem = InflateWholeStream(r.compressed.data(), r.compressed.size(), r.cbPayload,
                                                           r.payload);
            if (!problem.empty() && error.empty())
                error = "reply " + std::to_string(replies.size()) + ": " + problem;
        }
        replies.push_back(std::move(r));
    }
    return replies;
}

// The payload's info header; all zero when the payload is too short to hold the info block, so
// that the caller's field checks fail instead of reading past the bytes.
inline BITMAPINFOHEADER PayloadHeader(const std::vector<uint8_t>& payload)
{
    BITMAPINFOHEADER header;
    std::memset(&header, 0, sizeof(header));
    if (payload.size() >= FRAME_INFO_SIZE)
        std::memcpy(&header, payload.data(), sizeof(header));
    return header;
}
