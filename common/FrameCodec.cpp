/*
 * Builds the bytes of a frame reply and takes them apart again, keeping nothing between calls. The
 * sender sizes its blocks, lays out the payload, compresses it and fills in the header. The
 * receiver checks both announced sizes before making room, inflates, then checks the image header
 * against the length that came out.
 */
#include "FrameCodec.h"

#include <zlib.h>

#include <string.h>

#include "ImageHeader.h"

DWORD PayloadBytesOfSection(const BITMAPINFOHEADER& section)
{
    return FRAME_INFO_SIZE + section.biSizeImage;
}

DWORD CompressRoomBytes(DWORD cbPayload)
{
    return cbPayload + cbPayload / 2;
}

void LayOutPayload(BYTE* payload, const void* infoBlock, const void* bits, DWORD cbImage)
{
    memcpy(payload, infoBlock, FRAME_INFO_SIZE);
    memcpy(payload + FRAME_INFO_SIZE, bits, cbImage);
}

DWORD CompressPayload(CompressFunction compress, const void* context, BYTE* dest, DWORD cbRoom, const BYTE* payload,
                      DWORD cbPayload)
{
    // In and out: the room in dest on entry, the compressed length once compress succeeds.
    unsigned long produced = cbRoom;
    if (compress(context, dest, &produced, payload, cbPayload) != Z_OK)
        return 0;
    return static_cast<DWORD>(produced);
}

FrameReplyHeader MakeReplyHeader(DWORD cbCompressed, DWORD cbPayload)
{
    FrameReplyHeader reply;
    reply.dwTag = CMD_SCREEN;
    reply.cbCompressed = cbCompressed;
    reply.cbPayload = cbPayload;
    return reply;
}

DWORD MaxFrameCompressedBytes()
{
    return static_cast<DWORD>(compressBound(MAX_FRAME_PAYLOAD_BYTES));
}

bool ReplySizesFit(const FrameReplyHeader& reply)
{
    return reply.cbPayload <= MAX_FRAME_PAYLOAD_BYTES && reply.cbCompressed <= MaxFrameCompressedBytes();
}

bool DecompressPayload(BYTE* dest, DWORD cbRoom, const BYTE* compressed, DWORD cbCompressed, DWORD& cbPayload)
{
    uLongf length = cbRoom;
    const bool decoded = uncompress(dest, &length, compressed, cbCompressed) == Z_OK;
    cbPayload = decoded ? static_cast<DWORD>(length) : 0;
    return decoded;
}

DWORD PayloadImageBytes(const BYTE* payload, DWORD length)
{
    if (payload == NULL || length < FRAME_INFO_SIZE)
        return 0;
    BITMAPINFOHEADER header;
    // Copied out because payload is a plain byte pointer with no promised alignment.
    memcpy(&header, payload, sizeof(header));
    // Only upper limits are tested here; zero and negative sides are refused inside
    // HeaderImageBytes.
    if (header.biWidth > MAX_FRAME_SIDE || header.biHeight > MAX_FRAME_SIDE)
        return 0;
    const DWORD image = HeaderImageBytes(header);
    // The first check keeps this subtraction from wrapping: a length of 1164 leaves room for 100
    // image bytes.
    return (image != 0 && image <= length - FRAME_INFO_SIZE) ? image : 0;
}
