// Fuzzing of the device library through what its export Orvenlink does: random command streams
// (frame requests, input records, unknown words, CMD_CLOSE, words and records cut short, the
// stream ending anywhere) with stream faults at random calls. Most cases run the library's
// ServeConnection built into this program with a platform table of the case's, its buffers
// against no-access pages, the screen size, allocations
// and zlib under the case's control, and input records caught before they reach the system;
// one in eight runs the built Pellisard.dll as the service loads it, sending only key-up
// records of VK_F24, a key nothing on the emulated handheld uses. Each case checks that the
// loop read exactly what the protocol says, wrote one well-formed reply per whole CMD_SCREEN,
// played exactly the whole input records, freed every block and released the stream once.
// Each system call of a frame (screen context, memory context, selection, blit, section) fails
// in some cases, which then check that every context is given back with its own bitmap; one in
// six of the in-program cases runs over a real loopback stream with the device end's write
// coalescing instead of the scripted stream.
#include <winsock2.h>
#include <windows.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DevicePlatform.h"
#include "FrameCodec.h"
#include "FrameReplies.h"
#include "FuzzCase.h"
#include "GuardedAllocator.h"
#include "ImageHeader.h"
#include "PellisardExport.h"
#include "ScreenServer.h"
#include "TcpRapiStream.h"
#include "Winsock.h"
#include "rapi.h"

namespace {

// The system calls of a frame that a case can make fail.
enum FrameCall { NO_CALL, SCREEN_DC, MEMORY_DC, SELECTION, BLIT, SECTION, FRAME_CALLS };
const char* const kFrameCallNames[FRAME_CALLS] = {"none",      "screen context", "memory context",
                                                  "selection", "blit",           "section"};

// What the case lets the library's system calls do, and what it made of them.
struct Control {
    int width = 0, height = 0; // screen size reported
    bool failCompress = false;
    FrameCall failCall = NO_CALL; // this call fails at its failAt-th use (0 = first)
    int failAt = 0;
    int uses = 0;
    int screenDCs = 0, memoryDCs = 0;         // made and not yet given back
    std::map<HDC, HGDIOBJ> ownBitmaps;        // each memory context's bitmap from its making
    bool deletedWithForeignBitmap = false;    // a memory context went with another bitmap selected
    std::vector<std::vector<uint8_t>> inputs; // records handed to sendInput
    std::vector<int> inputSizes;
};

// The case's table: the system's calls under its control, which the calls find through the
// table they are given.
struct CaseTable : DevicePlatform {
    Control* control;
};
Control& ControlOf(const DevicePlatform* os)
{
    return *static_cast<const CaseTable*>(os)->control;
}
const DevicePlatform& Real()
{
    return SystemPlatform();
}

bool CallFails(Control& control, FrameCall call)
{
    return control.failCall == call && control.uses++ == control.failAt;
}

// Its buffers' blocks come from blocks.
CaseTable MakeTable(Control& control, const GuardedBlocks& blocks)
{
    CaseTable p;
    static_cast<DevicePlatform&>(p) = Real();
    p.control = &control;
    p.getSystemMetrics = [](const DevicePlatform* os, int i) {
        const Control& control = ControlOf(os);
        if (i == SM_CXSCREEN)
            return control.width;
        if (i == SM_CYSCREEN)
            return control.height;
        return Real().getSystemMetrics(&Real(), i);
    };
    p.compress = [](const DevicePlatform* os, unsigned char* d, unsigned long* dl, const unsigned char* s,
                    unsigned long sl) {
        return ControlOf(os).failCompress ? Z_MEM_ERROR : Real().compress(&Real(), d, dl, s, sl);
    };
    p.sendInput = [](const DevicePlatform* os, UINT count, INPUT* records, int size) -> UINT {
        Control& control = ControlOf(os);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records);
        control.inputs.emplace_back(bytes, bytes + static_cast<size_t>(size) * count);
        control.inputSizes.push_back(size);
        return count;
    };
    p.getWindowDC = [](const DevicePlatform* os, HWND window) -> HDC {
        Control& control = ControlOf(os);
        if (CallFails(control, SCREEN_DC))
            return nullptr;
        HDC dc = Real().getWindowDC(&Real(), window);
        control.screenDCs += dc != nullptr ? 1 : 0;
        return dc;
    };
    p.releaseDC = [](const DevicePlatform* os, HWND window, HDC dc) {
        --ControlOf(os).screenDCs;
        return Real().releaseDC(&Real(), window, dc);
    };
    p.createCompatibleDC = [](const DevicePlatform* os, HDC dc) -> HDC {
        Control& control = ControlOf(os);
        if (CallFails(control, MEMORY_DC))
            return nullptr;
        HDC memory = Real().createCompatibleDC(&Real(), dc);
        if (memory != nullptr) {
            ++control.memoryDCs;
            control.ownBitmaps[memory] = ::GetCurrentObject(memory, OBJ_BITMAP);
        }
        return memory;
    };
    p.deleteDC = [](const DevicePlatform* os, HDC dc) {
        Control& control = ControlOf(os);
        --control.memoryDCs;
        const std::map<HDC, HGDIOBJ>::iterator own = control.ownBitmaps.find(dc);
        if (own != control.ownBitmaps.end()) {
            if (::GetCurrentObject(dc, OBJ_BITMAP) != own->second)
                control.deletedWithForeignBitmap = true;
            control.ownBitmaps.erase(own);
        }
        return Real().deleteDC(&Real(), dc);
    };
    // Only a selection of the capture bitmap fails; putting a context's own bitmap back is
    // what cleaning up relies on.
    p.selectObject = [](const DevicePlatform* os, HDC dc, HGDIOBJ object) -> HGDIOBJ {
        Control& control = ControlOf(os);
        const std::map<HDC, HGDIOBJ>::const_iterator own = control.ownBitmaps.find(dc);
        const bool restoring = own != control.ownBitmaps.end() && own->second == object;
        if (!restoring && CallFails(control, SELECTION))
            return nullptr;
        return Real().selectObject(&Real(), dc, object);
    };
    p.bitBlt = [](const DevicePlatform* os, HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                  DWORD rop) -> BOOL {
        if (CallFails(ControlOf(os), BLIT))
            return FALSE;
        return Real().bitBlt(&Real(), dest, x, y, width, height, source, sx, sy, rop);
    };
    p.createDIBSection = [](const DevicePlatform* os, HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                            HANDLE section, DWORD offset) -> HBITMAP {
        if (CallFails(ControlOf(os), SECTION))
            return nullptr;
        return Real().createDIBSection(&Real(), dc, info, usage, bits, section, offset);
    };
    p.memory = blocks.Allocator();
    return p;
}

const PellisardExport& Dll()
{
    static PellisardExport dll;
    return dll;
}

// The command loop as the protocol gives it, run over the script: which whole CMD_SCREEN
// words and input records it acts on, and how many reads it makes.
struct Expected {
    size_t reads = 0;
    std::vector<size_t> screens; // index of the size in effect, per whole CMD_SCREEN
    std::vector<std::vector<uint8_t>> inputs;
};

// The size in effect for a command word read at this position: that of the last command
// that starts there or before.
size_t SizeAt(size_t pos, const std::vector<size_t>& starts, const std::vector<size_t>& sizeAtCommand)
{
    size_t index = 0;
    for (size_t i = 0; i < starts.size() && i < sizeAtCommand.size(); ++i)
        if (starts[i] <= pos)
            index = sizeAtCommand[i];
    return index;
}

Expected Model(const std::vector<uint8_t>& in, const std::vector<std::pair<size_t, ScriptedStream::Fault>>& faults,
               const std::vector<size_t>& starts, const std::vector<size_t>& sizeAtCommand)
{
    Expected e;
    size_t pos = 0;
    // One Read: how many bytes it delivers, or -1 when it fails.
    auto read = [&](size_t asked) -> long {
        const size_t index = e.reads++;
        size_t n = asked;
        for (const auto& f : faults) {
            if (f.first != index)
                continue;
            if (f.second.hr < 0)
                return -1;
            if (f.second.shortBy >= 0)
                n = asked > static_cast<size_t>(f.second.shortBy) ? asked - f.second.shortBy : 0;
        }
        if (n > in.size() - pos)
            n = in.size() - pos;
        pos += n;
        return static_cast<long>(n);
    };
    for (;;) {
        const size_t at = pos;
        if (read(4) != 4)
            return e;
        uint32_t word = 0;
        std::memcpy(&word, in.data() + at, 4);
        const size_t sizeIndex = SizeAt(at, starts, sizeAtCommand);
        if (word == CMD_CLOSE)
            return e;
        if (word == CMD_SCREEN)
            e.screens.push_back(sizeIndex);
        if (word == CMD_INPUT) {
            const size_t recordAt = pos;
            if (read(INPUT_RECORD_SIZE) == static_cast<long>(INPUT_RECORD_SIZE))
                e.inputs.emplace_back(in.begin() + recordAt, in.begin() + recordAt + INPUT_RECORD_SIZE);
        }
    }
}

std::vector<uint8_t> Record(FuzzChoices& c, bool dll)
{
    WireInputRecord r;
    std::memset(&r, 0, sizeof(r));
    const uint32_t kind = dll ? 1 : c.Below(3, "record kind");
    if (kind == 0) {
        r.type = WIRE_INPUT_MOUSE;
        r.mi.dx = static_cast<int32_t>(c.Below(0, "dx"));
        r.mi.dy = static_cast<int32_t>(c.Below(0, "dy"));
        r.mi.dwFlags = c.OneIn(2, "any flags") ? c.Below(0, "flags") : WIRE_MOUSE_ABSOLUTE | WIRE_MOUSE_MOVE;
    } else if (kind == 1) {
        r.type = WIRE_INPUT_KEYBOARD;
        r.ki.wVk = VK_F24;
        r.ki.dwFlags = WIRE_KEY_UP;
    } else {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&r);
        for (size_t i = 0; i < sizeof(r); ++i)
            bytes[i] = static_cast<uint8_t>(c.Below(256, "record byte"));
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + INPUT_RECORD_SIZE);
}

void PushWord(std::vector<uint8_t>& in, uint32_t w)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&w);
    in.insert(in.end(), p, p + 4);
}

// Runs the export's ServeConnection on this thread over a loopback connection: the device end
// a coalescing stream, the command bytes sent from the other end, which then closes its side;
// what the device writes is read on another thread, so that neither end waits for the other's
// buffers.
// *references is the stream's count after it returned (1: the one kept here).
std::string ServeOverTcp(const std::vector<uint8_t>& in, const DevicePlatform& platform,
                         PellisardExport::Outcome* out, LONG* references, std::vector<uint8_t>* written)
{
    CWinsockSession winsock;
    uint16_t port = 0;
    CSocket listener = ListenLoopback(0, &port);
    CSocket peer = ConnectLoopback(port);
    CSocket end(listener.Valid() ? accept(listener.Get(), nullptr, nullptr) : INVALID_SOCKET);
    if (!peer.Valid() || !end.Valid())
        return "no loopback connection";
    CTcpRapiStream* stream = CTcpRapiStream::Create(std::move(end), WritePolicy::Coalesce);
    if (stream == nullptr)
        return "no stream";
    if (!SendAll(peer.Get(), in.data(), static_cast<uint32_t>(in.size())) || shutdown(peer.Get(), SD_SEND) != 0) {
        stream->Release();
        return "the commands could not be sent";
    }
    std::thread reader([&] {
        char buffer[64 * 1024];
        int n = 0;
        while ((n = recv(peer.Get(), buffer, sizeof(buffer), 0)) > 0)
            written->insert(written->end(), buffer, buffer + n);
    });
    stream->AddRef();
    out->hr = ServeConnection(nullptr, &out->cbOutput, &out->pOutput, stream, platform);
    *references = stream->References();
    stream->Release(); // the last one: the device end closes and the reader sees the end
    reader.join();
    return std::string();
}

std::string RunCase(FuzzChoices& c)
{
    const bool dll = c.OneIn(8, "through Pellisard.dll");
    if (dll && !Dll().Loaded())
        return "Pellisard.dll not found beside the program";
    // Over a real loopback connection with the device end's write coalescing, as the service
    // runs it: one screen size, and no faults but the platform's.
    const bool tcp = !dll && c.OneIn(6, "over TCP");

    // Screen sizes the case moves through; the first is in effect from the start.
    std::vector<std::pair<int, int>> sizes;
    auto drawSize = [&]() {
        const uint32_t kind = dll ? 1 : c.Below(10, "size kind");
        if (kind == 1 || kind == 2)
            sizes.push_back(std::make_pair(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
        else if (kind == 9) {
            // Beyond what X can blit (32767) the size is Wine's limit, not the library's.
            const int odd[] = {0, -1, -320, 1, 0x7FFFFFFF, static_cast<int>(0x80000000u), 2000};
            sizes.push_back(std::make_pair(c.Pick(odd, "odd width"), c.Pick(odd, "odd height")));
        } else
            sizes.push_back(std::make_pair(1 + static_cast<int>(c.Below(64, "width")),
                                           1 + static_cast<int>(c.Below(64, "height"))));
    };
    drawSize();

    // The command stream, and the size in effect when each command is read.
    std::vector<uint8_t> in;
    std::vector<size_t> sizeAtCommand;
    const uint32_t commands = c.Below(10, "commands");
    for (uint32_t i = 0; i < commands; ++i) {
        if (!dll && !tcp && c.OneIn(4, "screen turns"))
            drawSize();
        sizeAtCommand.push_back(sizes.size() - 1);
        const uint32_t kind = c.Below(8, "command");
        if (kind <= 2) {
            PushWord(in, CMD_SCREEN);
        } else if (kind <= 4) {
            PushWord(in, CMD_INPUT);
            const std::vector<uint8_t> r = Record(c, dll);
            in.insert(in.end(), r.begin(), r.end());
        } else if (kind == 5) {
            PushWord(in, c.Below(0, "unknown word"));
        } else if (kind == 6) {
            const uint32_t nearWords[] = {999, 1002, 1, 0xFFFFFFFFu, 0x03E8};
            PushWord(in, c.Pick(nearWords, "near word") + (c.OneIn(2, "shifted") ? 0x10000 : 0));
        } else {
            PushWord(in, CMD_CLOSE);
        }
    }
    sizeAtCommand.push_back(sizes.size() - 1);
    const uint32_t ending = c.Below(4, "ending");
    if (ending == 0) {
        PushWord(in, CMD_CLOSE);
    } else if (ending == 2) {
        const size_t keep = 1 + c.Below(3, "word bytes");
        PushWord(in, CMD_SCREEN);
        in.resize(in.size() - 4 + keep);
    } else if (ending == 3) {
        PushWord(in, CMD_INPUT);
        const std::vector<uint8_t> r = Record(c, dll);
        in.insert(in.end(), r.begin(), r.begin() + c.Below(INPUT_RECORD_SIZE, "record bytes"));
    }

    ScriptedStream s;
    s.Push(in.data(), in.size());
    const HRESULT broken = HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE);
    if (!tcp && c.OneIn(4, "read fault")) {
        ScriptedStream::Fault f;
        if (c.OneIn(2, "read fails"))
            f.hr = broken;
        else
            f.shortBy = static_cast<long>(1 + c.Below(8, "read short by"));
        s.readFaults.push_back(std::make_pair(static_cast<size_t>(c.Below(2 * commands + 2, "read fault at")), f));
    }
    const bool writeFault = !tcp && c.OneIn(6, "write fault");
    if (writeFault) {
        ScriptedStream::Fault f;
        if (c.OneIn(2, "write fails"))
            f.hr = broken;
        else
            f.shortBy = 1;
        s.writeFaults.push_back(std::make_pair(static_cast<size_t>(c.Below(4 * commands + 1, "write fault at")), f));
    }
    Control control;
    GuardedBlocks blocks;
    const CaseTable platform = MakeTable(control, blocks);
    bool platformFault = false;
    if (!dll) {
        control.failCompress = c.OneIn(20, "compress fails");
        if (c.OneIn(20, "allocation fails"))
            blocks.failAt = static_cast<long>(c.Below(4, "allocation that fails"));
        if (c.OneIn(4, "system call fails")) {
            control.failCall = static_cast<FrameCall>(1 + c.Below(FRAME_CALLS - 1, "failing call"));
            control.failAt = static_cast<int>(c.Below(3, "use that fails"));
        }
        platformFault = control.failCompress || blocks.failAt >= 0 || control.failCall != NO_CALL;
    }
    // Where each command starts; before each read the screen size becomes the one in effect there.
    std::vector<size_t> starts;
    for (size_t i = 0, pos = 0; i < sizeAtCommand.size() && pos + 4 <= in.size(); ++i) {
        starts.push_back(pos);
        uint32_t w = 0;
        std::memcpy(&w, in.data() + pos, 4);
        pos += 4 + (w == CMD_INPUT ? INPUT_RECORD_SIZE : 0);
    }
    const Expected expected = Model(in, s.readFaults, starts, sizeAtCommand);
    s.onRead = [&](size_t) {
        const std::pair<int, int>& size = sizes[SizeAt(s.readPos, starts, sizeAtCommand)];
        control.width = size.first;
        control.height = size.second;
    };

    PellisardExport::Outcome out;
    std::vector<uint8_t> written;
    if (dll) {
        out = Dll().Serve(s);
    } else if (tcp) {
        control.width = sizes[0].first;
        control.height = sizes[0].second;
        LONG references = 0;
        const std::string failure = ServeOverTcp(in, platform, &out, &references, &written);
        EXPECT_OR_FAIL(failure.empty(), failure);
        EXPECT_OR_FAIL(references == 1, "the stream is released exactly once");
    } else {
        out.hr = ServeConnection(nullptr, &out.cbOutput, &out.pOutput, &s, platform);
    }
    if (!tcp)
        written = s.written;

    EXPECT_OR_FAIL(out.hr == S_OK, "Orvenlink returns S_OK");
    EXPECT_OR_FAIL(out.cbOutput == 0 && out.pOutput == nullptr, "the output words say nothing");
    EXPECT_OR_FAIL(tcp || s.References() == 0, "the stream is released exactly once");
    EXPECT_OR_FAIL(tcp || s.readCalls == expected.reads, "the loop reads exactly up to its end, and no further");
    if (!dll) {
        EXPECT_OR_FAIL(blocks.Live() == 0 && blocks.badReleases == 0, "every buffer block is freed once");
        EXPECT_OR_FAIL(control.inputs == expected.inputs, "exactly the whole input records are played");
        for (int size : control.inputSizes)
            EXPECT_OR_FAIL(size == static_cast<int>(INPUT_RECORD_SIZE), "records are played with size 28");
        const std::string failing = std::string(" (failing: ") + kFrameCallNames[control.failCall] + ")";
        EXPECT_OR_FAIL(control.screenDCs == 0 && control.memoryDCs == 0,
                       "every device context made is given back" + failing);
        EXPECT_OR_FAIL(!control.deletedWithForeignBitmap,
                       "a memory context goes with its own bitmap selected back" + failing);
    }
    if (writeFault)
        return std::string();

    std::string error;
    const std::vector<FrameReply> replies = ParseReplies(written, error);
    EXPECT_OR_FAIL(error.empty(), "the written bytes are whole replies, each block one whole zlib stream: " + error);
    EXPECT_OR_FAIL(replies.size() == expected.screens.size(), "one reply per whole CMD_SCREEN");
    for (size_t i = 0; i < replies.size(); ++i) {
        const FrameReply& r = replies[i];
        const std::pair<int, int> size = sizes[expected.screens[i]];
        const DWORD image = SectionBytes(size.first, size.second, 16);
        EXPECT_OR_FAIL(r.dwTag == CMD_SCREEN, "a reply starts with CMD_SCREEN");
        if (r.cbCompressed == 0) {
            EXPECT_OR_FAIL(image == 0 || platformFault, "a frame that could be made was not sent");
            EXPECT_OR_FAIL(r.cbPayload == 0 || r.cbPayload == FRAME_INFO_SIZE + image, "an empty reply's size");
            continue;
        }
        EXPECT_OR_FAIL(image != 0, "a frame was sent for a size no section can have");
        EXPECT_OR_FAIL(r.cbPayload == FRAME_INFO_SIZE + image, "cbPayload is the info block and the image");
        const std::vector<uint8_t>& payload = r.payload;
        const BITMAPINFOHEADER& h = PayloadHeader(payload);
        EXPECT_OR_FAIL(h.biSize == 40 && h.biWidth == size.first && h.biHeight == size.second && h.biBitCount == 16 &&
                           h.biPlanes == 1 && h.biCompression == BI_RGB && h.biSizeImage == image,
                       "the frame header describes the screen at 16 bits");
        EXPECT_OR_FAIL(PayloadImageBytes(payload.data(), static_cast<DWORD>(payload.size())) == image,
                       "the viewer's check accepts the frame");
    }
    return std::string();
}

} // namespace

int main(int argc, char** argv)
{
    return FuzzMain(argc, argv, RunCase, "device fuzz", 10000);
}
