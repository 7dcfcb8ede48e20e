// The bytes that cross the remote stream between the viewer and the device library.
// Both ends build their messages from these definitions only.
#pragma once

#include <cstddef>
#include <cstdint>

// Command words, desktop to device, one little-endian 32-bit word each.
enum : uint32_t {
    CMD_CLOSE = 0,     // end of connection; no answer
    CMD_SCREEN = 1000, // answered by a FrameReplyHeader and the compressed frame
    CMD_INPUT = 1001,  // followed by one 28-byte input record; no answer
};

// Bitmap info block at the head of every frame payload: a BITMAPINFOHEADER plus room for
// 256 colour entries, sent whole even though a 16-bit frame uses no colour table.
constexpr uint32_t FRAME_INFO_SIZE = 1064;
constexpr uint32_t FRAME_BITMAPINFOHEADER_SIZE = 40;

// Device to desktop, written as three separate 4-byte writes.
struct FrameReplyHeader {
    uint32_t dwTag;        // always CMD_SCREEN
    uint32_t cbCompressed; // zlib bytes that follow; 0 means none follow
    uint32_t cbPayload;    // FRAME_INFO_SIZE + image size, before compression
};

// The 32-bit Windows INPUT record as it travels, whatever the build's own INPUT is.
enum : uint32_t { WIRE_INPUT_MOUSE = 0, WIRE_INPUT_KEYBOARD = 1 };

enum : uint32_t {
    WIRE_MOUSE_MOVE = 0x0001,
    WIRE_MOUSE_LEFTDOWN = 0x0002,
    WIRE_MOUSE_LEFTUP = 0x0004,
    WIRE_MOUSE_ABSOLUTE = 0x8000,
    WIRE_KEY_UP = 0x0002,
};

struct WireMouseInput {
    int32_t dx;
    int32_t dy;
    uint32_t mouseData;
    uint32_t dwFlags;
    uint32_t time;
    uint32_t dwExtraInfo;
};

struct WireKeyboardInput {
    uint16_t wVk;
    uint16_t wScan;
    uint32_t dwFlags;
    uint32_t time;
    uint32_t dwExtraInfo;
    uint8_t unused[8]; // rest of the union; the device does not read it
};

struct WireInputRecord {
    uint32_t type;
    union {
        WireMouseInput mi;
        WireKeyboardInput ki;
    };
};

constexpr uint32_t INPUT_RECORD_SIZE = 28;

// Normalised absolute coordinate: pixel * 65536 / extent, signed 32-bit, truncated.
constexpr int32_t NormaliseCoordinate(int32_t pixel, int32_t extent)
{
    return static_cast<int32_t>(static_cast<uint32_t>(pixel) * 65536u) / extent;
}

static_assert(sizeof(FrameReplyHeader) == 12, "reply header is three words");
static_assert(offsetof(FrameReplyHeader, cbCompressed) == 4 && offsetof(FrameReplyHeader, cbPayload) == 8,
              "reply header layout");
static_assert(sizeof(WireMouseInput) == 24 && sizeof(WireKeyboardInput) == 24, "union members");
static_assert(sizeof(WireInputRecord) == INPUT_RECORD_SIZE, "input record is 28 bytes");
static_assert(offsetof(WireInputRecord, mi) == 4, "union follows the type word");
static_assert(offsetof(WireInputRecord, mi.dx) == 4 && offsetof(WireInputRecord, mi.dy) == 8 &&
                  offsetof(WireInputRecord, mi.mouseData) == 12 && offsetof(WireInputRecord, mi.dwFlags) == 16 &&
                  offsetof(WireInputRecord, mi.time) == 20 && offsetof(WireInputRecord, mi.dwExtraInfo) == 24,
              "mouse record layout");
static_assert(offsetof(WireInputRecord, ki.wVk) == 4 && offsetof(WireInputRecord, ki.wScan) == 6 &&
                  offsetof(WireInputRecord, ki.dwFlags) == 8 && offsetof(WireInputRecord, ki.time) == 12 &&
                  offsetof(WireInputRecord, ki.dwExtraInfo) == 16 && offsetof(WireInputRecord, ki.unused) == 20,
              "keyboard record layout");
static_assert(NormaliseCoordinate(120, 240) == 32768 && NormaliseCoordinate(239, 240) == 65262 &&
                  NormaliseCoordinate(0, 240) == 0,
              "normalisation examples");
