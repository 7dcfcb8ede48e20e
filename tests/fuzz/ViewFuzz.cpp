// Fuzzing of the view's frame fetch: mutated frame replies (every header word and
// BITMAPINFOHEADER field, the payload's length, the zlib bytes) and stream faults, fed to one
// real view whose receive buffers sit against no-access pages. Each case checks the outcome:
// one well-formed request, the result and polling as the failure table gives them, the shown
// frame either the new one (exactly its pixels) or the old one, buffers of the announced size.
// While the frame is shown the case scrolls, copies and sends input, and it fails when the
// viewer holds more memory than its buffers and frame account for or takes longer than its bound.
// The tables and one-line functions here are laid out by hand.
// clang-format off
#include <windows.h>
#include <psapi.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FrameCodec.h"
#include "ScriptedFrames.h"
#include "FuzzCase.h"
#include "GuardedAllocator.h"
#include "ImageHeader.h"
#include "ViewHost.h"

namespace {

uint64_t ResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
    return counters.WorkingSetSize;
}

struct World {
    GuardedBlocks blocks; // before the view, whose buffers hold its blocks
    ViewHost host{160, 160};
    std::unique_ptr<ScriptedStream> stream;
    HDC canvas = ::CreateCompatibleDC(nullptr);
    uint64_t residentAtStart = ResidentBytes();
};

World& TheWorld()
{
    static World* world = [] {
        World* w = new World;
        w->host.view.CompressedBuffer().SetAllocator(w->blocks.Allocator());
        w->host.view.FrameBuffer().SetAllocator(w->blocks.Allocator());
        return w;
    }();
    return *world;
}

// Pixel bytes from a seed, so a case's image needs one choice.
void FillBytes(uint8_t* p, size_t n, uint32_t seed)
{
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        p[i] = static_cast<uint8_t>(seed >> 24);
    }
}

// What a mutation does to the frame's fate.
enum Fate { SHOWN, DROPPED, EITHER };

void Spoil(Fate& fate, Fate to)
{
    if (to == DROPPED || fate == DROPPED)
        fate = DROPPED;
    else if (to == EITHER)
        fate = EITHER;
}

LONG SignedMagnitude(FuzzChoices& c, const char* name)
{
    const LONG values[] = {0, -1, 1, 2, 3, -320, 240, 65537, 0x7FFF, 0x8000, -0x8000, 0x00010001, 0x10000,
                           0x3FFFFFFF, 0x7FFFFFFF, static_cast<LONG>(0x80000000u), static_cast<LONG>(0x80000001u)};
    if (c.OneIn(3, name))
        return static_cast<LONG>(c.Below(0, name));
    return c.Pick(values, name);
}

// A case here takes a few milliseconds; of 10,000 from seed 1 none took 400 ms (a large frame
// decoded, painted and copied), which a machine several times oversubscribed stretches to a
// few seconds. One that takes longer has found a stall.
const DWORD kCaseBoundMs = 8000;
// Beyond what the view is entitled to hold, for heaps and GDI's own bookkeeping.
const uint64_t kMemorySlack = 64u << 20;

std::string RunCase(FuzzChoices& c)
{
    World& w = TheWorld(); // made once, before the first case's clock starts
    const DWORD caseStart = ::GetTickCount();
    CQuorvantView& view = w.host.view;

    // A valid frame first.
    const WORD depths[] = {16, 1, 4, 8, 24, 32};
    const bool large = c.OneIn(40, "large");
    const LONG width = 1 + static_cast<LONG>(c.Below(large ? 700 : 48, "width"));
    const LONG height = 1 + static_cast<LONG>(c.Below(large ? 700 : 48, "height"));
    const WORD depth = c.Pick(depths, "depth");
    const DWORD image = SectionBytes(width, height, depth);
    std::vector<uint8_t> payload(FRAME_INFO_SIZE + image, 0);
    BITMAPINFOHEADER h = PlainHeader(width, height, depth, c.OneIn(2, "size given") ? image : 0);
    if ((depth == 16 || depth == 32) && c.OneIn(4, "bit fields")) {
        h.biCompression = BI_BITFIELDS;
        const DWORD masks[] = {0x7C00, 0x03E0, 0x001F};
        std::memcpy(payload.data() + 40, masks, sizeof(masks));
    }
    FillBytes(payload.data() + FRAME_INFO_SIZE, image, c.Below(0, "pixels"));
    Fate fate = SHOWN;

    // Header fields.
    if (c.OneIn(12, "mutate biSize")) {
        const DWORD sizes[] = {12, 0, 39, 41, 64, 108, 124, 0x7FFFFFF0u, 0xFFFFFFFFu};
        h.biSize = c.OneIn(4, "any biSize") ? c.Below(0, "biSize") : c.Pick(sizes, "biSize");
        Spoil(fate, h.biSize == 40 ? SHOWN : DROPPED);
    }
    if (c.OneIn(16, "mutate biPlanes")) {
        h.biPlanes = static_cast<WORD>(c.Below(0x10000, "biPlanes"));
        Spoil(fate, h.biPlanes == 1 ? SHOWN : DROPPED);
    }
    if (c.OneIn(12, "mutate biBitCount")) {
        const WORD bits[] = {0, 2, 3, 7, 15, 33, 64, 0xFFFF, 1, 4, 8, 16, 24, 32};
        h.biBitCount = c.Pick(bits, "biBitCount");
        Spoil(fate, h.biBitCount == depth ? SHOWN : EITHER);
    }
    if (c.OneIn(12, "mutate biCompression")) {
        const DWORD kinds[] = {BI_RLE8, BI_RLE4, BI_JPEG, BI_PNG, 6, 0xFFFFFFFFu, BI_RGB, BI_BITFIELDS};
        h.biCompression = c.Pick(kinds, "biCompression");
        Spoil(fate, EITHER);
    }
    if (c.OneIn(8, "mutate biClrUsed"))
        h.biClrUsed = c.Below(0, "biClrUsed"); // changes only how much colour table is copied
    if (c.OneIn(8, "mutate biWidth")) {
        h.biWidth = SignedMagnitude(c, "biWidth");
        Spoil(fate, h.biWidth == width ? SHOWN : (h.biWidth <= 0 || h.biWidth > MAX_FRAME_SIDE ? DROPPED : EITHER));
    }
    if (c.OneIn(8, "mutate biHeight")) {
        h.biHeight = SignedMagnitude(c, "biHeight");
        Spoil(fate, h.biHeight == height ? SHOWN : (h.biHeight <= 0 || h.biHeight > MAX_FRAME_SIDE ? DROPPED : EITHER));
    }
    if (c.OneIn(8, "mutate biSizeImage")) {
        const uint32_t kind = c.Below(4, "biSizeImage kind");
        if (kind == 0)
            h.biSizeImage = 0;
        else if (kind == 1)
            h.biSizeImage = 1 + c.Below(image, "biSizeImage below");
        else if (kind == 2)
            h.biSizeImage = image + 1 + c.Below(1000, "biSizeImage above");
        else
            h.biSizeImage = c.Below(0, "biSizeImage");
        // Against the section of the header as sent, which other mutations may have changed:
        // the size is only a check, so any other value than 0 or the section drops the frame.
        const bool sameSection = h.biWidth == width && h.biHeight == height && h.biBitCount == depth;
        Spoil(fate, !sameSection ? EITHER : (h.biSizeImage == 0 || h.biSizeImage == image ? SHOWN : DROPPED));
    }
    std::memcpy(payload.data(), &h, sizeof(h));

    // The payload's length.
    if (c.OneIn(10, "cut payload")) {
        payload.resize(c.Below(static_cast<uint32_t>(payload.size()), "payload length"));
        Spoil(fate, EITHER); // a new biSizeImage may still fit
        if (payload.size() < FRAME_INFO_SIZE)
            Spoil(fate, DROPPED);
    } else if (c.OneIn(10, "extend payload")) {
        payload.resize(payload.size() + 1 + c.Below(2000, "extra bytes"), 0x5A);
    }

    // The reply around it.
    std::vector<uint8_t> z = Compress(payload);
    uint32_t tag = CMD_SCREEN;
    uint32_t cbCompressed = static_cast<uint32_t>(z.size());
    uint32_t cbPayload = static_cast<uint32_t>(payload.size());
    if (c.OneIn(25, "mutate tag"))
        tag = c.OneIn(2, "tag near") ? 999 + c.Below(3, "tag") : c.Below(0, "tag");
    if (c.OneIn(10, "mutate cbCompressed")) {
        const uint32_t kind = c.Below(4, "cbCompressed kind");
        cbCompressed = kind == 0 ? 0 : kind == 1 ? c.Below(cbCompressed, "cbCompressed below")
                                    : kind == 2 ? cbCompressed + 1 + c.Below(100, "cbCompressed above")
                                                : c.Below(0, "cbCompressed");
    }
    if (c.OneIn(10, "mutate cbPayload")) {
        const uint32_t kind = c.Below(4, "cbPayload kind");
        cbPayload = kind == 0 ? 0 : kind == 1 ? c.Below(cbPayload, "cbPayload below")
                                : kind == 2 ? cbPayload + 1 + c.Below(100000, "cbPayload above")
                                            : c.Below(0, "cbPayload");
    }
    const bool corrupt = c.OneIn(12, "corrupt zlib") && !z.empty();
    if (corrupt) {
        const uint32_t at = c.Below(static_cast<uint32_t>(z.size()), "corrupt at");
        z[at] ^= static_cast<uint8_t>(1 + c.Below(255, "corrupt by"));
    }
    size_t sent = z.size();
    if (c.OneIn(12, "cut stream"))
        sent = c.Below(static_cast<uint32_t>(z.size()) + 1, "bytes sent");

    w.stream.reset(new ScriptedStream);
    ScriptedStream& s = *w.stream;
    s.PushWord(tag);
    s.PushWord(cbCompressed);
    s.PushWord(cbPayload);
    s.Push(z.data(), sent);
    view.AttachStream(&s);

    // Stream faults.
    int readFault = -1;
    bool readFails = false;
    if (c.OneIn(10, "read fault")) {
        readFault = static_cast<int>(c.Below(4, "read fault at"));
        readFails = c.OneIn(2, "read fails");
        ScriptedStream::Fault f;
        if (readFails)
            f.hr = HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE);
        else
            f.shortBy = 1 + static_cast<long>(c.Below(4, "read short by"));
        s.readFaults.push_back(std::make_pair(static_cast<size_t>(readFault), f));
    }
    bool writeFault = false;
    if (c.OneIn(30, "write fault")) {
        writeFault = true;
        ScriptedStream::Fault f;
        if (c.OneIn(2, "write fails"))
            f.hr = HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE);
        else
            f.shortBy = 1;
        s.writeFaults.push_back(std::make_pair(size_t(0), f));
    }

    // The three header words as the view reads them: a short read fills only the low bytes of
    // its word and moves every later word along the stream.
    uint32_t seen[3] = {0, 0, 0};
    {
        size_t pos = 0;
        for (int i = 0; i < 3; ++i) {
            size_t n = 4;
            if (readFault == i && !readFails)
                n = 4 - static_cast<size_t>(s.readFaults[0].second.shortBy > 4 ? 4 : s.readFaults[0].second.shortBy);
            if (n > s.input.size() - pos)
                n = s.input.size() - pos;
            std::memcpy(&seen[i], s.input.data() + pos, n);
            pos += n;
        }
    }
    const bool shiftedHeader = readFault >= 0 && readFault <= 2 && !readFails;
    tag = seen[0];
    cbCompressed = seen[1];
    cbPayload = seen[2];

    // What the failure table says, from the words the view will see.
    const uint32_t compCapacity = view.CompressedBuffer().Capacity();
    const uint32_t frameCapacity = view.FrameBuffer().Capacity();
    const HBITMAP before = view.Frame().Bitmap();
    const BITMAPINFOHEADER beforeHeader = view.Frame().Header();
    const int beforeWidth = view.FrameWidth(), beforeHeight = view.FrameHeight();

    ::KillTimer(view.m_hWnd, CQuorvantView::IDT_POLL);
    const HRESULT hr = view.FetchFrame();
    const bool rearmed = ::KillTimer(view.m_hWnd, CQuorvantView::IDT_POLL) != FALSE;

    // One request, whole.
    EXPECT_OR_FAIL(s.writeCalls == 1, "one request per fetch");
    EXPECT_OR_FAIL(writeFault || (s.writes[0].size() == 4u && s.WrittenWord(0) == CMD_SCREEN),
                   "the request is CMD_SCREEN");
    EXPECT_OR_FAIL(view.IsConnected() && view.Stream() == &s, "a fetch never disconnects");
    EXPECT_OR_FAIL(s.References() == 1, "a fetch takes or drops no stream reference");

    if (writeFault) {
        EXPECT_OR_FAIL(FAILED(hr) && rearmed && s.readCalls == 0, "a failed request reads nothing and polls on");
    } else if (readFault == 0 && readFails) {
        EXPECT_OR_FAIL(hr == HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE) && !rearmed && s.readCalls == 1, "tag read fails");
    } else if (tag != CMD_SCREEN) {
        EXPECT_OR_FAIL(hr == E_FAIL && !rearmed && s.readCalls == 1, "a foreign tag stops polling");
    } else if ((readFault == 1 || readFault == 2) && readFails) {
        EXPECT_OR_FAIL(FAILED(hr) && !rearmed && s.readCalls == static_cast<size_t>(readFault + 1), "size read fails");
    } else if (!ReplySizesFit(MakeReplyHeader(cbCompressed, cbPayload))) {
        EXPECT_OR_FAIL(hr == E_OUTOFMEMORY && !rearmed && s.readCalls == 3,
                       "a reply beyond the largest frame stops polling after the header");
        EXPECT_OR_FAIL(view.CompressedBuffer().Capacity() == compCapacity &&
                           view.FrameBuffer().Capacity() == frameCapacity,
                       "a reply beyond the largest frame allocates nothing");
    } else if (hr == E_OUTOFMEMORY) {
        const bool compFailed = view.CompressedBuffer().Data() == nullptr && cbCompressed > compCapacity;
        const bool frameFailed = view.FrameBuffer().Data() == nullptr && cbPayload > frameCapacity;
        EXPECT_OR_FAIL(!rearmed && s.readCalls == 3, "a buffer that cannot grow stops polling after the header");
        EXPECT_OR_FAIL(compFailed || frameFailed,
                       "out of memory only when a buffer had to grow");
    } else {
        EXPECT_OR_FAIL(rearmed, "every other outcome polls on");
        EXPECT_OR_FAIL(s.readCalls <= 4, "at most the three words and the block are read");
        EXPECT_OR_FAIL(s.readCalls == 3 || s.readSizes[3] == cbCompressed,
                       "the block is read in one call of cbCompressed bytes");
    }

    // Buffers: exactly the announced size when they grew, never smaller than announced.
    const GuardedBlocks& blocks = TheWorld().blocks;
    const CGrowBuffer* buffers[] = {&view.CompressedBuffer(), &view.FrameBuffer()};
    for (const CGrowBuffer* b : buffers) {
        EXPECT_OR_FAIL((b->Data() == nullptr) == (b->Capacity() == 0), "an empty buffer has capacity 0");
        if (b->Data() != nullptr)
            EXPECT_OR_FAIL(blocks.SizeOf(b->Data()) == b->Capacity(), "a block is exactly its capacity");
    }
    const bool headerRead = !writeFault && !(readFails && readFault <= 2) && tag == CMD_SCREEN;
    if (hr != E_OUTOFMEMORY && headerRead) {
        EXPECT_OR_FAIL(view.CompressedBuffer().Capacity() ==
                           (cbCompressed > compCapacity ? cbCompressed : compCapacity),
                       "the compressed buffer grows to exactly cbCompressed");
        EXPECT_OR_FAIL(view.FrameBuffer().Capacity() == (cbPayload > frameCapacity ? cbPayload : frameCapacity),
                       "the frame buffer grows to exactly cbPayload");
    }
    EXPECT_OR_FAIL(blocks.Live() == (view.CompressedBuffer().Data() ? 1u : 0u) + (view.FrameBuffer().Data() ? 1u : 0u),
                   "no block but the two buffers is held");

    // The shown frame: the new one, exactly, or the old one untouched.
    const bool replaced = view.Frame().Bitmap() != before;
    const bool wholeReply = !writeFault && readFault < 0 && !shiftedHeader && tag == CMD_SCREEN && cbCompressed == z.size() &&
                            sent == z.size() && !corrupt && cbPayload >= payload.size() && SUCCEEDED(hr);
    if (replaced) {
        EXPECT_OR_FAIL(fate != DROPPED, "a frame that had to be dropped was shown");
        const BITMAPINFOHEADER& shown = view.Frame().Header();
        EXPECT_OR_FAIL(view.Frame().Bitmap() != nullptr && view.Frame().Bits() != nullptr,
                       "a shown frame has pixels");
        EXPECT_OR_FAIL(shown.biWidth == h.biWidth && shown.biHeight == h.biHeight && shown.biBitCount == h.biBitCount,
                       "the section has the payload's size and depth");
        const DWORD bytes = HeaderImageBytes(shown);
        EXPECT_OR_FAIL(bytes != 0 && FRAME_INFO_SIZE + static_cast<uint64_t>(bytes) <= payload.size(),
                       "the shown image lies inside the payload");
        ::GdiFlush();
        EXPECT_OR_FAIL(std::memcmp(view.Frame().Bits(), payload.data() + FRAME_INFO_SIZE, bytes) == 0,
                       "the shown pixels are the payload's");
        DIBSECTION ds = {};
        EXPECT_OR_FAIL(::GetObjectW(view.Frame().Bitmap(), sizeof(ds), &ds) == sizeof(ds) &&
                           static_cast<uint64_t>(ds.dsBm.bmWidthBytes) * ds.dsBm.bmHeight >= bytes,
                       "GDI's section holds the image");
        EXPECT_OR_FAIL(view.FrameWidth() == shown.biWidth && view.FrameHeight() == shown.biHeight &&
                           view.m_sizeAll.cx == shown.biWidth && view.m_sizeAll.cy == shown.biHeight,
                       "frame and scroll size follow the shown frame");
        if (before != nullptr)
            EXPECT_OR_FAIL(::GetObjectType(before) == 0, "the replaced section is deleted");
    } else {
        EXPECT_OR_FAIL(!(fate == SHOWN && wholeReply), "a valid whole frame was not shown");
        EXPECT_OR_FAIL(std::memcmp(&beforeHeader, &view.Frame().Header(), sizeof(beforeHeader)) == 0 &&
                           view.FrameWidth() == beforeWidth && view.FrameHeight() == beforeHeight,
                       "the old frame stays as it was");
    }
    if (view.Frame().Bitmap() != nullptr)
        EXPECT_OR_FAIL(view.FrameWidth() > 0 && view.FrameHeight() > 0, "a shown frame takes mouse input");

    // The user goes on working while the frame is shown: scrolls, copies, clicks and types.
    const size_t writesBefore = s.written.size();
    const uint32_t actions = c.Below(4, "actions");
    for (uint32_t i = 0; i < actions; ++i) {
        const uint32_t action = c.Below(4, "action");
        if (action == 0) {
            const WORD codes[] = {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_TOP, SB_PAGEUP, SB_LINEUP};
            const UINT bar = c.OneIn(2, "vertical") ? WM_VSCROLL : WM_HSCROLL;
            ::SendMessageW(view.m_hWnd, bar, MAKEWPARAM(c.Pick(codes, "scroll code"), 0), 0);
        } else if (action == 1) {
            view.CopyToClipboard();
        } else if (action == 2) {
            const LPARAM at = MAKELPARAM(c.Below(400, "x"), c.Below(400, "y"));
            ::SendMessageW(view.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
            ::SendMessageW(view.m_hWnd, WM_LBUTTONUP, 0, at);
        } else {
            ::SendMessageW(view.m_hWnd, WM_KEYDOWN, 'A' + c.Below(26, "key"), 1);
            ::SendMessageW(view.m_hWnd, WM_KEYUP, 'A', 0xC0000001);
        }
        const SIZE client = w.host.Client();
        const POINT offset = view.m_ptOffset;
        EXPECT_OR_FAIL(offset.x >= 0 && offset.y >= 0 && offset.x <= std::max<LONG>(0, view.m_sizeAll.cx - client.cx) &&
                           offset.y <= std::max<LONG>(0, view.m_sizeAll.cy - client.cy),
                       "the scroll position stays inside the frame");
    }
    // What input wrote: whole records, each after its CMD_INPUT, and frame requests.
    for (size_t pos = writesBefore; pos < s.written.size();) {
        EXPECT_OR_FAIL(s.written.size() - pos >= 4, "a command word cut short");
        const uint32_t word = s.WrittenWord(pos);
        EXPECT_OR_FAIL(word == CMD_INPUT || word == CMD_SCREEN, "input writes only CMD_INPUT and CMD_SCREEN");
        pos += 4;
        if (word == CMD_INPUT) {
            EXPECT_OR_FAIL(s.written.size() - pos >= INPUT_RECORD_SIZE, "an input record cut short");
            pos += INPUT_RECORD_SIZE;
        }
    }

    // The view holds no more memory than its buffers, its frame and one clipboard copy of it.
    const CDIBSection& frame = view.Frame();
    const uint64_t entitled =
        static_cast<uint64_t>(view.CompressedBuffer().Capacity()) + view.FrameBuffer().Capacity() +
        2 * (frame.Bitmap() != nullptr ? SectionBytes(frame.Header().biWidth, frame.Header().biHeight, 32) : 0);
    EXPECT_OR_FAIL(ResidentBytes() <= w.residentAtStart + entitled + kMemorySlack,
                   "the viewer's memory grew beyond its buffers, its frame and a clipboard copy");
    EXPECT_OR_FAIL(::GetTickCount() - caseStart <= kCaseBoundMs, "the case took longer than its bound");

    // The view still paints; now and then the connection is closed and opened again.
    if (c.OneIn(8, "paint"))
        ::SendMessageW(view.m_hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(w.canvas), PRF_CLIENT);
    if (c.OneIn(20, "disconnect")) {
        const size_t writes = s.writeCalls;
        view.Disconnect();
        EXPECT_OR_FAIL(s.References() == 0, "Disconnect releases the stream once");
        EXPECT_OR_FAIL(s.writeCalls == writes + 1 && s.WrittenWord(s.written.size() - 4) == CMD_CLOSE,
                       "Disconnect writes CMD_CLOSE");
        EXPECT_OR_FAIL(!view.IsConnected() && view.Stream() == nullptr, "Disconnect ends the connection");
    }
    view.DetachStream();
    return std::string();
}

} // namespace

int main(int argc, char** argv)
{
    return FuzzMain(argc, argv, RunCase, "view fuzz", 10000);
}
// clang-format on
