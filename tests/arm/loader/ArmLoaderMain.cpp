// Runs the handheld's Pellisard.dll (the ARM Windows CE build) on an ARM CPU: maps it with
// PeImageLoader, binds its coredll imports to the stand-ins, calls its entry point and then
// Orvenlink with scripted streams, and checks what comes back against what the protocol says
// and against the x86 DLL's frame of the same screen. Built for Linux on ARM; the tests run it
// under qemu-arm as an Intel XScale.
//
//   arm_loader DLL [X86_FRAME X86_NOISE_FRAME]
//                                  every case; the files hold the x86 library's compressed
//                                  frames of the 240x320 test pattern and of the noise screen
//   arm_loader DLL --frames BMP    serves three frames of a 16-bit snapshot, marking each command
//                                  read for the counting plugin (instruction counts)
// The tables and one-line functions here are laid out by hand.
// clang-format off
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CoredllStandIns.h"
#include "PatternPixel.h"
#include "PeImageLoader.h"
#include "PluginMarks.h"
#include "ScriptStream.h"
#include "VirtualUnwinder.h"

namespace {

const uint32_t CMD_CLOSE = 0, CMD_SCREEN = 1000, CMD_INPUT = 1001;
const uint32_t FRAME_INFO_SIZE = 1064, INPUT_RECORD_SIZE = 28;
const uint32_t DLL_PROCESS_ATTACH = 1;

typedef int32_t (*EntryPoint)(void* instance, uint32_t reason, void* reserved);
typedef int32_t (*StreamExtension)(uint32_t cbInput, uint8_t* pInput, uint32_t* pcbOutput, uint8_t** ppOutput,
                                   ScriptStream* stream);

PeImageLoader g_dll;
StreamExtension g_orvenlink = nullptr;
int g_failures = 0;

void Check(bool ok, const std::string& what, const std::string& detail = std::string())
{
    if (!ok) {
        ++g_failures;
        std::printf("  FAILED: %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t w = 0;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

Snapshot MakeSnapshot(int width, int height, const std::function<uint16_t(int, int)>& pixel)
{
    Snapshot s;
    s.width = width;
    s.height = height;
    s.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.pixels[static_cast<size_t>(y) * width + x] = pixel(x, y);
    return s;
}

// A photograph-like screen: smooth colour ramps with a little noise in the low bits.
uint16_t PhotoPixel(int x, int y)
{
    uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    h ^= h >> 13;
    const uint32_t r = ((x * 31 / 240) + (h & 3)) & 31, g = ((y * 31 / 320) + (h >> 2 & 3)) & 31,
                   b = (((x + y) * 31 / 560) + (h >> 4 & 1)) & 31;
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
}

// What a frame of this screen must carry: the 40-byte header of a bottom-up 16-bit BI_RGB
// bitmap, the rest of the info block zero, then the rows bottom-up, each padded to 4 bytes.
std::vector<uint8_t> ExpectedPayload(const Snapshot& s)
{
    const uint32_t stride = (static_cast<uint32_t>(s.width) * 2 + 3) & ~3u;
    const uint32_t image = stride * static_cast<uint32_t>(s.height);
    std::vector<uint8_t> p(FRAME_INFO_SIZE + image, 0);
    const uint32_t header[] = {40, static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height), 1u | 16u << 16,
                               0, image};
    std::memcpy(p.data(), header, sizeof(header));
    for (int row = 0; row < s.height; ++row)
        std::memcpy(p.data() + FRAME_INFO_SIZE + static_cast<size_t>(row) * stride,
                    s.pixels.data() + static_cast<size_t>(s.height - 1 - row) * s.width, static_cast<size_t>(s.width) * 2);
    return p;
}

struct Reply {
    uint32_t tag = 0, cbCompressed = 0, cbPayload = 0;
    std::vector<uint8_t> compressed;
};

// Splits what the DLL wrote into frame replies; false when the bytes are not whole replies.
bool ParseReplies(const std::vector<uint8_t>& written, std::vector<Reply>& replies)
{
    size_t at = 0;
    while (at + 12 <= written.size()) {
        Reply r;
        r.tag = WordAt(written, at);
        r.cbCompressed = WordAt(written, at + 4);
        r.cbPayload = WordAt(written, at + 8);
        at += 12;
        if (at + r.cbCompressed > written.size())
            return false;
        r.compressed.assign(written.begin() + static_cast<long>(at), written.begin() + static_cast<long>(at + r.cbCompressed));
        at += r.cbCompressed;
        replies.push_back(r);
    }
    return at == written.size();
}

std::vector<uint8_t> Inflate(const Reply& r)
{
    std::vector<uint8_t> out(r.cbPayload);
    uLongf size = r.cbPayload;
    if (r.cbCompressed == 0 || uncompress(out.data(), &size, r.compressed.data(), r.cbCompressed) != Z_OK ||
        size != r.cbPayload)
        return std::vector<uint8_t>();
    return out;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(compressBound(payload.size()));
    uLongf size = out.size();
    compress(out.data(), &size, payload.data(), payload.size());
    out.resize(size);
    return out;
}

// One connection as the RAPI service makes it: an input block for the DLL to free, output
// words holding garbage, the stream with one reference that the DLL must release.
void Serve(ScriptStream& stream)
{
    uint32_t cbOutput = 0xDEADBEEF;
    uint8_t* pOutput = reinterpret_cast<uint8_t*>(1);
    const int32_t hr = g_orvenlink(0, static_cast<uint8_t*>(ServiceBlock(16)), &cbOutput, &pOutput, &stream);
    Check(hr == 0, "Orvenlink returns S_OK");
    Check(cbOutput == 0 && pOutput == nullptr, "the output words say no output");
}

// What every connection must leave behind: nothing.
void CheckNothingLeft(const ScriptStream& stream)
{
    const SystemRecord& r = g_system.record;
    Check(stream.references == 0, "the stream is released exactly once", std::to_string(stream.references) + " left");
    Check(stream.unexpectedCalls == 0, "only Read, Write and Release are called");
    Check(r.localFrees == 1, "the input block is freed with LocalFree once");
    Check(g_system.liveBlocks.empty() && r.badFrees == 0, "every block is freed once",
          std::to_string(g_system.liveBlocks.size()) + " live, " + std::to_string(r.badFrees) + " bad frees");
    Check(r.releasedDCs == r.screenDCs && r.deletedDCs == r.memoryDCs, "every device context is given back");
    Check(r.deletedSections == r.sections, "every capture bitmap is deleted");
    Check(r.selectedWhenDeleted == 0, "the capture bitmap is deselected before its context goes");
}

void FramesCase(const char* name, const Snapshot& screen, const std::vector<uint8_t>& x86Frame)
{
    std::printf("frames: %s %dx%d\n", name, screen.width, screen.height);
    g_system.Reset();
    g_system.screen = screen;
    ScriptStream stream;
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_CLOSE);
    Serve(stream);

    std::vector<Reply> replies;
    Check(ParseReplies(stream.written, replies) && replies.size() == 2, "two whole frame replies");
    const std::vector<uint8_t> expected = ExpectedPayload(screen);
    const std::vector<uint8_t> reference = Deflate(expected);
    for (const Reply& r : replies) {
        Check(r.tag == CMD_SCREEN && r.cbPayload == expected.size(), "reply header",
              std::to_string(r.tag) + " " + std::to_string(r.cbPayload));
        Check(Inflate(r) == expected, "the frame decodes to exactly the screen's pixels");
        Check(r.compressed == reference, "the frame is zlib's compress of that payload");
        if (!x86Frame.empty())
            Check(r.compressed == x86Frame, "the frame equals the x86 library's frame of the same screen",
                  std::to_string(r.compressed.size()) + " bytes against " + std::to_string(x86Frame.size()));
    }
    Check(stream.readCalls == 3, "three command reads");
    Check(g_system.record.sections == 1, "one capture bitmap for two frames of one size");
    CheckNothingLeft(stream);
}

void SizeChangeCase()
{
    std::printf("frames: the screen turns from 240x320 to 320x240\n");
    g_system.Reset();
    const Snapshot tall = MakeSnapshot(240, 320, PatternPixel), wide = MakeSnapshot(320, 240, PatternPixel);
    g_system.screen = tall;
    ScriptStream stream;
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_CLOSE);
    stream.onRead = [&](unsigned index) {
        if (index == 1)
            g_system.screen = wide;
    };
    Serve(stream);
    std::vector<Reply> replies;
    Check(ParseReplies(stream.written, replies) && replies.size() == 2, "two whole frame replies");
    if (replies.size() == 2) {
        Check(Inflate(replies[0]) == ExpectedPayload(tall), "the first frame shows the tall screen");
        Check(Inflate(replies[1]) == ExpectedPayload(wide), "the second frame shows the wide screen");
    }
    Check(g_system.record.sections == 2, "a new capture bitmap for the new size");
    CheckNothingLeft(stream);
}

std::vector<uint8_t> Record(uint8_t seed)
{
    std::vector<uint8_t> r(INPUT_RECORD_SIZE);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(seed + i * 7);
    return r;
}

struct LoopCase {
    const char* name;
    std::function<void(ScriptStream&)> script;
    unsigned reads;                               // command and record reads the loop makes
    size_t replies;                               // frame replies written
    std::vector<std::vector<uint8_t>> inputs;     // records SendInput receives
};

void LoopCases()
{
    const std::vector<uint8_t> mouse = Record(0x10), key = Record(0x80);
    const std::vector<uint8_t> cutRecord(key.begin(), key.begin() + 20);
    const LoopCase cases[] = {
        {"CMD_CLOSE first ends the loop", [](ScriptStream& s) { s.PushWord(CMD_CLOSE); s.PushWord(CMD_SCREEN); },
         1, 0, {}},
        {"input records reach SendInput unchanged",
         [&](ScriptStream& s) {
             s.PushWord(CMD_INPUT); s.PushBytes(mouse); s.PushWord(CMD_INPUT); s.PushBytes(key);
             s.PushWord(CMD_CLOSE);
         },
         5, 0, {mouse, key}},
        {"an unknown word is skipped and the loop goes on",
         [](ScriptStream& s) { s.PushWord(0x12345678); s.PushWord(CMD_SCREEN); s.PushWord(CMD_CLOSE); }, 3, 1, {}},
        {"a stream that ends after a frame request ends the loop",
         [](ScriptStream& s) { s.PushWord(CMD_SCREEN); }, 2, 1, {}},
        {"a cut command word ends the loop",
         [](ScriptStream& s) { s.PushWord(CMD_SCREEN); s.script.push_back(0xE8); s.script.push_back(0x03); }, 2, 1,
         {}},
        {"a cut input record is not played and the loop ends",
         [&](ScriptStream& s) { s.PushWord(CMD_INPUT); s.PushBytes(cutRecord); }, 3, 0, {}},
    };
    for (const LoopCase& c : cases) {
        std::printf("loop: %s\n", c.name);
        g_system.Reset();
        g_system.screen = MakeSnapshot(240, 320, PatternPixel);
        ScriptStream stream;
        c.script(stream);
        Serve(stream);
        std::vector<Reply> replies;
        Check(ParseReplies(stream.written, replies), "whole replies");
        Check(replies.size() == c.replies, "frame replies", std::to_string(replies.size()));
        Check(stream.readCalls == c.reads, "reads", std::to_string(stream.readCalls));
        Check(g_system.record.inputs == c.inputs, "the records SendInput received");
        for (int size : g_system.record.inputSizes)
            Check(size == static_cast<int>(INPUT_RECORD_SIZE), "SendInput's record size");
        CheckNothingLeft(stream);
    }
}

// What a frame request gets back when a call of the system fails: the frame, or the empty reply
// of the x86 library, the header alone with cbCompressed 0 and cbPayload that of the capture
// bitmap when there is one (kEmpty), else 0 (kEmptyNoBitmap).
enum ReplyKind { kFrame, kEmpty, kEmptyNoBitmap };

struct FailureCase {
    const char* name;
    StandInCall call;
    unsigned at;             // the call's number that fails (0: none, the screen alone)
    ReplyKind replies[3];    // to the three frame requests
    int width, height;       // the screen, until it changes
    int newWidth, newHeight; // the screen after the first request (0: no change)
};

void FailingCallCases()
{
    const ReplyKind F = kFrame, E = kEmpty, N = kEmptyNoBitmap;
    // Small screens: the paths are the same at any size, and a loaded machine runs them sooner.
    // Per frame the DLL calls GetWindowDC, CreateCompatibleDC, SelectObject twice (in, out)
    // and BitBlt; the first frame of a size also CreateDIBSection and GetObjectW, then malloc
    // for the frame and the compression buffers; every compress makes zlib's five blocks.
    const FailureCase cases[] = {
        {"no screen context for the first frame", kGetWindowDC, 1, {E, F, F}, 24, 32, 0, 0},
        {"no screen context for the second frame", kGetWindowDC, 2, {F, E, F}, 24, 32, 0, 0},
        {"no memory context", kCreateCompatibleDC, 1, {E, F, F}, 24, 32, 0, 0},
        {"the bitmap cannot be selected", kSelectObject, 3, {F, E, F}, 24, 32, 0, 0},
        {"the blit fails", kBitBlt, 2, {F, E, F}, 24, 32, 0, 0},
        {"no capture bitmap: not retried at the same size", kCreateDIBSection, 1, {N, N, N}, 24, 32, 0, 0},
        {"no capture bitmap: made again when the screen turns", kCreateDIBSection, 1, {N, F, F}, 24, 32, 32, 24},
        {"GetObjectW answers short: the bitmap is not kept", kGetObjectShort, 1, {N, N, N}, 24, 32, 0, 0},
        {"no frame buffer", kMalloc, 1, {E, F, F}, 24, 32, 0, 0},
        {"no compression buffer", kMalloc, 2, {E, F, F}, 24, 32, 0, 0},
        {"zlib gets no memory: compress fails", kMalloc, 3, {E, F, F}, 24, 32, 0, 0},
        {"zlib gets no memory in the second frame", kMalloc, 9, {F, E, F}, 24, 32, 0, 0},
        {"the screen grows: both buffers are replaced", kStandInCallCount, 0, {F, F, F}, 24, 32, 25, 32},
        {"no larger frame buffer when the screen grows", kMalloc, 8, {F, E, F}, 24, 32, 25, 32},
        {"a screen of no size", kStandInCallCount, 0, {N, N, N}, 0, 0, 0, 0},
        {"a screen too large for any bitmap", kStandInCallCount, 0, {N, N, N}, 65536, 65536, 0, 0},
    };
    for (const FailureCase& c : cases) {
        std::printf("failing call: %s\n", c.name);
        g_system.Reset();
        if (static_cast<int64_t>(c.width) * c.height <= 241 * 320)
            g_system.screen = MakeSnapshot(c.width, c.height, PatternPixel);
        else
            g_system.screen = Snapshot{c.width, c.height, {}}; // no blit ever reads it
        const Snapshot first = g_system.screen;
        const Snapshot changed = c.newWidth != 0 ? MakeSnapshot(c.newWidth, c.newHeight, PatternPixel) : first;
        if (c.at != 0)
            FailCallAt(c.call, c.at);
        ScriptStream stream;
        for (int i = 0; i < 3; ++i)
            stream.PushWord(CMD_SCREEN);
        stream.PushWord(CMD_CLOSE);
        stream.onRead = [&](unsigned index) {
            if (index == 1)
                g_system.screen = changed;
        };
        Serve(stream);

        if (c.at != 0)
            Check(CallsMade(c.call) >= c.at, "the planned failure happened", std::to_string(CallsMade(c.call)) + " calls");
        std::vector<Reply> replies;
        Check(ParseReplies(stream.written, replies) && replies.size() == 3, "three whole replies",
              std::to_string(replies.size()));
        Check(stream.readCalls == 4, "the loop goes on to CMD_CLOSE", std::to_string(stream.readCalls) + " reads");
        for (size_t i = 0; i < replies.size() && i < 3; ++i) {
            const Reply& r = replies[i];
            const Snapshot& shown = i > 0 ? changed : first;
            const std::string which = "reply " + std::to_string(i + 1);
            if (c.replies[i] == kFrame) {
                Check(r.tag == CMD_SCREEN && Inflate(r) == ExpectedPayload(shown), which + " is the frame");
                continue;
            }
            const uint32_t payload = c.replies[i] == kEmpty ? static_cast<uint32_t>(ExpectedPayload(shown).size()) : 0;
            Check(r.tag == CMD_SCREEN && r.cbCompressed == 0 && r.cbPayload == payload && r.compressed.empty(),
                  which + " is the empty reply",
                  std::to_string(r.tag) + " " + std::to_string(r.cbCompressed) + " " + std::to_string(r.cbPayload));
        }
        CheckNothingLeft(stream);
    }
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 16-bit bottom-up BMP as the benchmark saves its screen snapshots.
bool LoadBmp(const std::string& path, Snapshot& s)
{
    const std::vector<uint8_t> f = ReadFile(path);
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M')
        return false;
    const uint32_t offset = WordAt(f, 10);
    const int32_t width = static_cast<int32_t>(WordAt(f, 18)), height = static_cast<int32_t>(WordAt(f, 22));
    if ((WordAt(f, 28) & 0xFFFF) != 16 || width <= 0 || height <= 0)
        return false;
    const size_t stride = (static_cast<size_t>(width) * 2 + 3) & ~size_t(3);
    if (offset + stride * height > f.size())
        return false;
    s = MakeSnapshot(width, height, [&](int x, int y) {
        uint16_t v;
        std::memcpy(&v, f.data() + offset + (height - 1 - y) * stride + x * 2, 2);
        return v;
    });
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // A case that crashes the DLL must still show which case it was.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: arm_loader DLL [X86_FRAME X86_NOISE_FRAME] | DLL --frames BMP\n");
        return 2;
    }
    const bool unwind = !(argc == 4 && std::string(argv[2]) == "--frames");
    const std::string problem = g_dll.Load(argv[1], "COREDLL.dll", UnwindCheckedBindings(g_dll, CoredllBindings(), unwind));
    if (!problem.empty()) {
        std::printf("FAILED: loading %s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    g_orvenlink = reinterpret_cast<StreamExtension>(UnwindTarget(g_dll.Export("Orvenlink")));
    if (g_orvenlink == nullptr || g_dll.Entry() == nullptr) {
        std::printf("FAILED: no Orvenlink export or no entry point\n");
        return 1;
    }
    MarkCodeRange(g_dll);
    std::printf("mapped at %p (preferred %#x), %zu relocations applied\n", static_cast<void*>(g_dll.Base()),
                g_dll.PreferredBase(), g_dll.RelocationsApplied());
    Check(reinterpret_cast<EntryPoint>(g_dll.Entry())(g_dll.Base(), DLL_PROCESS_ATTACH, nullptr) != 0,
          "the entry point accepts the process attach");

    if (argc == 4 && std::string(argv[2]) == "--frames") {
        Snapshot screen;
        if (!LoadBmp(argv[3], screen)) {
            std::printf("FAILED: %s is no 16-bit BMP\n", argv[3]);
            return 1;
        }
        g_system.screen = screen;
        ScriptStream stream;
        for (int i = 0; i < 3; ++i)
            stream.PushWord(CMD_SCREEN);
        stream.PushWord(CMD_CLOSE);
        // Each command read starts a frame for the counting plugin.
        stream.onRead = [](unsigned index) { MarkFrame(index); };
        Serve(stream);
        std::vector<Reply> replies;
        Check(ParseReplies(stream.written, replies) && replies.size() == 3, "three frame replies");
        Check(!replies.empty() && Inflate(replies[1]) == ExpectedPayload(screen), "the frame shows the snapshot");
        std::printf("compressed %u\n", replies.size() == 3 ? replies[1].cbCompressed : 0u);
        return g_failures == 0 ? 0 : 1;
    }

    const std::vector<uint8_t> x86Frame = argc >= 3 ? ReadFile(argv[2]) : std::vector<uint8_t>();
    const std::vector<uint8_t> x86Noise = argc >= 4 ? ReadFile(argv[3]) : std::vector<uint8_t>();
    for (int i = 2; i < argc && i < 4; ++i)
        Check(!(i == 2 ? x86Frame : x86Noise).empty(), "the x86 library's reference frame is there", argv[i]);
    FramesCase("test pattern", MakeSnapshot(240, 320, PatternPixel), x86Frame);
    // zlib stores what does not compress: its stored blocks, about 16 KB each here.
    FramesCase("noise", MakeSnapshot(240, 320, NoisePixel), x86Noise);
    FramesCase("photo", MakeSnapshot(240, 320, PhotoPixel), std::vector<uint8_t>());
    FramesCase("blank", MakeSnapshot(240, 320, [](int, int) { return uint16_t(0x7FFF); }), std::vector<uint8_t>());
    FramesCase("odd width", MakeSnapshot(241, 320, PatternPixel), std::vector<uint8_t>());
    SizeChangeCase();
    LoopCases();
    FailingCallCases();
    g_failures += UnwindReport();
    std::printf(g_failures == 0 ? "all cases passed\n" : "%d checks failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
// clang-format on
