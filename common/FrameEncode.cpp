// The device's half of the frame codec: the payload layout, its compression and the reply
// header. Apart from the viewer's half (FrameDecode.cpp), so that a binary links only the zlib
// direction it uses: Pellisard.dll carries no inflate, Quorvant.exe no deflate.
#include "FrameCodec.h"

#include <zlib.h>

#include <string.h>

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
