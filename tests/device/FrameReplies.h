// Splits what the device wrote into frame replies and decodes their payloads with zlib, as
// the desktop does.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Protocol.h"

struct FrameReply {
    uint32_t dwTag = 0;
    uint32_t cbCompressed = 0;
    uint32_t cbPayload = 0;
    std::vector<uint8_t> compressed;

    // The decompressed payload; empty when there is none or it does not decode to cbPayload bytes.
    std::vector<uint8_t> Payload() const
    {
        if (cbCompressed == 0)
            return {};
        std::vector<uint8_t> payload(cbPayload);
        uLongf size = cbPayload;
        if (uncompress(payload.data(), &size, compressed.data(), cbCompressed) != Z_OK || size != cbPayload)
            return {};
        return payload;
    }
};

// Parses replies back to back. Sets error when the bytes end inside a reply.
inline std::vector<FrameReply> ParseReplies(const std::vector<uint8_t>& bytes, std::string* error = nullptr)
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
            if (error)
                *error = "bytes end inside a reply at offset " + std::to_string(pos);
            break;
        }
        r.compressed.assign(bytes.begin() + pos, bytes.begin() + pos + r.cbCompressed);
        pos += r.cbCompressed;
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
