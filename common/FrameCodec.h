// The bytes of one frame reply, made on the device and checked and decoded on the desktop.
// Pure functions over caller-owned blocks: no stream, window or GDI call, so both ends and
// their table tests share exactly one encoding. The device's half is FrameEncode.cpp, the
// viewer's FrameDecode.cpp: each binary links only its own zlib direction.
#pragma once

#include <windows.h>

#include "Protocol.h"

// The largest frame the viewer takes: 4096 x 4096 pixels at up to 32 bits, 64 MiB of pixels.
// Over fifty times the area of a VGA (480 x 640) handheld screen, yet small enough that
// everything a frame can make the viewer hold at once fits in a 32-bit process: both receive
// buffers, the new and the shown section while one replaces the other, and a clipboard copy,
// about 320 MiB at most, whatever the other end sends.
const LONG MAX_FRAME_SIDE = 4096;
const DWORD MAX_FRAME_IMAGE_BYTES = 4096u * 4096u * 4u;
const DWORD MAX_FRAME_PAYLOAD_BYTES = FRAME_INFO_SIZE + MAX_FRAME_IMAGE_BYTES;

// zlib's one-shot compress, or a stand-in of the same type. context is what the caller gave
// CompressPayload with it, passed on untouched, so a stand-in needs no global to find its state.
typedef int (*CompressFunction)(const void* context, unsigned char* dest, unsigned long* destLen,
                                const unsigned char* source, unsigned long sourceLen);

// ---- Device: the reply to one CMD_SCREEN ----

// cbPayload of a frame captured into a section with this header: FRAME_INFO_SIZE plus its
// biSizeImage.
DWORD PayloadBytesOfSection(const BITMAPINFOHEADER& section);

// Room the device gives compress for a payload of cbPayload bytes: half as much again, more
// than zlib can ever need.
DWORD CompressRoomBytes(DWORD cbPayload);

// Writes the payload into payload (FRAME_INFO_SIZE + cbImage bytes): the whole info block,
// then cbImage bytes of pixels from bits, unconverted.
void LayOutPayload(BYTE* payload, const void* infoBlock, const void* bits, DWORD cbImage);

// Compresses cbPayload bytes into dest, which has cbRoom bytes, with compress called with
// context. Returns the number of compressed bytes, or 0 when compress reports anything but
// Z_OK; 0 is then also the reply's cbCompressed.
DWORD CompressPayload(CompressFunction compress, const void* context, BYTE* dest, DWORD cbRoom, const BYTE* payload,
                      DWORD cbPayload);

// The reply header: dwTag CMD_SCREEN and the two sizes as given.
FrameReplyHeader MakeReplyHeader(DWORD cbCompressed, DWORD cbPayload);

// ---- Desktop: checking and decoding a reply ----

// zlib's bound for the largest payload: compress never makes more of a frame the viewer
// takes.
DWORD MaxFrameCompressedBytes();

// Whether the viewer makes room for a reply of these sizes: true when cbPayload is at most
// MAX_FRAME_PAYLOAD_BYTES and cbCompressed at most MaxFrameCompressedBytes(); dwTag is not
// looked at. False means that no frame the viewer takes can come of the reply, so nothing is
// to be allocated for it.
bool ReplySizesFit(const FrameReplyHeader& reply);

// Decompresses cbCompressed bytes of one zlib stream into dest, which has cbRoom bytes. True
// when uncompress returns Z_OK; cbPayload is then the decompressed length. False for a cut or
// corrupt stream, bytes that are not zlib, or a stream that inflates to more than cbRoom;
// cbPayload is then 0.
bool DecompressPayload(BYTE* dest, DWORD cbRoom, const BYTE* compressed, DWORD cbCompressed, DWORD& cbPayload);

// Bytes of pixels to show from a decompressed payload of length bytes (reads only its
// BITMAPINFOHEADER): the whole section its header describes. 0 (refused) when the header
// fails HeaderImageBytes (common/ImageHeader.h), when the frame is wider or taller than
// MAX_FRAME_SIDE, or when the payload is shorter than the info block plus that section.
DWORD PayloadImageBytes(const BYTE* payload, DWORD length);
