// The viewer's half of the frame codec: the size check of a reply, its decompression and the
// image check. Apart from the device's half (FrameEncode.cpp), so that a binary links only the
// zlib direction it uses.
#include "FrameCodec.h"

#include <zlib.h>

#include <string.h>

#include "ImageHeader.h"

DWORD MaxFrameCompressedBytes()
{
    // zlib's compressBound, worked out here: that function lives beside compress in zlib's
    // library, and calling it would link all of deflate into the viewer. The common tests
    // compare the two.
    const DWORD n = MAX_FRAME_PAYLOAD_BYTES;
    return n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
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
    memcpy(&header, payload, sizeof(header));
    if (header.biWidth > MAX_FRAME_SIDE || header.biHeight > MAX_FRAME_SIDE)
        return 0;
    const DWORD image = HeaderImageBytes(header);
    return (image != 0 && image <= length - FRAME_INFO_SIZE) ? image : 0;
}
