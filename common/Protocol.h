// The bytes that cross the remote stream between the viewer and the device library.
// Both ends build their messages from these definitions only.
#pragma once

#include <windows.h>

#include <stddef.h>

#include "CompileCheck.h"

// Command words, desktop to device, one little-endian 32-bit word each.
const DWORD CMD_CLOSE = 0;     // end of connection; no answer
const DWORD CMD_SCREEN = 1000; // answered by a FrameReplyHeader and the compressed frame
const DWORD CMD_INPUT = 1001;  // followed by one 28-byte input record; no answer

// Bitmap info block at the head of every frame payload: a BITMAPINFOHEADER plus room for
// 256 colour entries, sent whole even though a 16-bit frame uses no colour table.
const DWORD FRAME_INFO_SIZE = 1064;
const DWORD FRAME_BITMAPINFOHEADER_SIZE = 40;

// Device to desktop, written as three separate 4-byte writes.
struct FrameReplyHeader {
    DWORD dwTag;        // always CMD_SCREEN
    DWORD cbCompressed; // zlib bytes that follow; 0 means none follow
    DWORD cbPayload;    // FRAME_INFO_SIZE + image size, before compression
};

// The 32-bit Windows INPUT record as it travels, whatever the build's own INPUT is.
const DWORD WIRE_INPUT_MOUSE = 0;
const DWORD WIRE_INPUT_KEYBOARD = 1;

const DWORD WIRE_MOUSE_MOVE = 0x0001;
const DWORD WIRE_MOUSE_LEFTDOWN = 0x0002;
const DWORD WIRE_MOUSE_LEFTUP = 0x0004;
const DWORD WIRE_MOUSE_ABSOLUTE = 0x8000;
const DWORD WIRE_KEY_UP = 0x0002;

struct WireMouseInput {
    LONG dx;
    LONG dy;
    DWORD mouseData;
    DWORD dwFlags;
    DWORD time;
    DWORD dwExtraInfo;
};

struct WireKeyboardInput {
    WORD wVk;
    WORD wScan;
    DWORD dwFlags;
    DWORD time;
    DWORD dwExtraInfo;
    BYTE unused[8]; // rest of the union; the device does not read it
};

struct WireInputRecord {
    DWORD type;
    union {
        WireMouseInput mi;
        WireKeyboardInput ki;
    };
};

const DWORD INPUT_RECORD_SIZE = 28;

// Normalised absolute coordinate: pixel * 65536 / extent, signed 32-bit, truncated.
inline LONG NormaliseCoordinate(LONG pixel, LONG extent)
{
    return static_cast<LONG>(static_cast<DWORD>(pixel) * 65536u) / extent;
}

QV_COMPILE_CHECK(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WORD) == 2, wire_word_sizes);
QV_COMPILE_CHECK(sizeof(FrameReplyHeader) == 12, reply_header_is_three_words);
QV_COMPILE_CHECK(offsetof(FrameReplyHeader, cbCompressed) == 4 && offsetof(FrameReplyHeader, cbPayload) == 8,
                 reply_header_layout);
QV_COMPILE_CHECK(sizeof(WireMouseInput) == 24 && sizeof(WireKeyboardInput) == 24, union_members);
QV_COMPILE_CHECK(sizeof(WireInputRecord) == INPUT_RECORD_SIZE, input_record_is_28_bytes);
QV_COMPILE_CHECK(offsetof(WireInputRecord, mi) == 4, union_follows_the_type_word);
QV_COMPILE_CHECK(offsetof(WireMouseInput, dx) == 0 && offsetof(WireMouseInput, dy) == 4 &&
                     offsetof(WireMouseInput, mouseData) == 8 && offsetof(WireMouseInput, dwFlags) == 12 &&
                     offsetof(WireMouseInput, time) == 16 && offsetof(WireMouseInput, dwExtraInfo) == 20,
                 mouse_record_layout);
QV_COMPILE_CHECK(offsetof(WireKeyboardInput, wVk) == 0 && offsetof(WireKeyboardInput, wScan) == 2 &&
                     offsetof(WireKeyboardInput, dwFlags) == 4 && offsetof(WireKeyboardInput, time) == 8 &&
                     offsetof(WireKeyboardInput, dwExtraInfo) == 12 && offsetof(WireKeyboardInput, unused) == 16,
                 keyboard_record_layout);
