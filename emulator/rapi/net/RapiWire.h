// The bytes between the desktop RAPI.DLL stand-in and the device-side service, before a
// connection turns into a plain byte stream. See README.md beside this folder.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

namespace rapiwire {

constexpr uint16_t kDefaultPort = 27510;
// Read only by the stand-ins, so that tests can run several handhelds side by side.
constexpr wchar_t kPortVariable[] = L"QUORVANT_RAPI_PORT";

constexpr uint32_t kMagic = 0x49505251; // "QRPI" little-endian

enum Op : uint32_t {
    OP_LINK = 1,   // holds the link open; the service answers S_OK and then waits for the end
    OP_INVOKE = 2, // loads a library, answers, then the connection is the invocation's stream
    OP_STATUS = 3, // answers a StatusReply and closes
};

struct RequestHeader {
    uint32_t magic;
    uint32_t op;
};

// OP_INVOKE body: this, then cchLibrary and cchFunction UTF-16 units (no terminators), then
// cbInput bytes of input.
struct InvokeRequest {
    uint32_t cchLibrary;
    uint32_t cchFunction;
    uint32_t cbInput;
};

// The service answers an invocation once it has loaded the library and found the export, in
// well under a second here; the desktop waits 10 s, which leaves room for a cold load on a
// loaded machine and still ends a Connect whose service took the invocation and went silent.
constexpr DWORD kInvokeAnswerMs = 10000;

constexpr uint32_t kMaxLibraryChars = MAX_PATH;
constexpr uint32_t kMaxFunctionChars = 255;
constexpr uint32_t kMaxInputBytes = 1u << 20;

// Both names present and every size within its bound: what the desktop sends and what the
// service accepts, so that a request one end makes is never one the other refuses.
bool IsValidInvokeRequest(const InvokeRequest& request);

// Every request is answered first by one HRESULT word. OP_STATUS adds these words.
struct StatusReply {
    int32_t hr;
    uint32_t handles;             // kernel handles open in the service process
    uint32_t modules;             // modules loaded in the service process
    uint32_t activeInvocations;   // extension calls still running
    uint32_t finishedInvocations; // extension calls that have returned
};

static_assert(sizeof(RequestHeader) == 8 && sizeof(InvokeRequest) == 12 && sizeof(StatusReply) == 20, "wire records");

// The port both sides use: the variable when it holds a number 0-65535, the default otherwise.
uint16_t ServicePort();

} // namespace rapiwire
