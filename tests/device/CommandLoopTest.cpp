// One connection served through the export of the built Pellisard.dll: which command words
// are answered, how the connection ends, and what the export gives back to RAPI.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "FakePlatform.h"
#include "FrameReplies.h"
#include "PellisardExport.h"
#include "Protocol.h"
#include "ScreenServer.h"
#include "ScriptedStream.h"

namespace {

// One row of the connection table. The script holds the raw bytes the device reads, and each read
// fault pairs a zero-based Read call index with the failure to return there, so index 1 is the
// second Read.
struct LoopCase {
    const char* name;
    std::vector<uint8_t> script;
    std::vector<std::pair<size_t, ScriptedStream::Fault>> readFaults;
    size_t frames;        // frame replies expected
    // An exact count, so it also proves the loop stopped. The final read that finds the stream
    // empty counts too: CMD_INPUT with 27 bytes takes the word, the short record and that last
    // read, 3 in all.
    size_t readsExpected; // Read calls until the loop ended
};

// Copies each word in the machine's own byte order, little-endian on Windows: 7 becomes 07 00 00
// 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&w), reinterpret_cast<const uint8_t*>(&w) + 4);
    return bytes;
}

// Takes the first part by value, so the caller's bytes stay as they were. Used to put a cut-off
// word or record after whole words.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ScriptedStream::Fault FailWith(HRESULT hr)
{
    ScriptedStream::Fault f;
    f.hr = hr;
    return f;
}

} // namespace

TEST(CommandLoop, ConnectionsThroughTheExport)
{
    const std::vector<uint8_t> noRecordBytes;
    const LoopCase cases[] = {
        {"only CMD_CLOSE", Words({CMD_CLOSE}), {}, 0, 1},
        {"stream empty", {}, {}, 0, 1},
        {"word 7 between two requests", Words({CMD_SCREEN, 7, CMD_SCREEN, CMD_CLOSE}), {}, 2, 4},
        {"unknown words before a request", Words({999, 1002, 0xFFFFFFFF, 1, CMD_SCREEN, CMD_CLOSE}), {}, 1, 6},
        {"stream ends after 1 byte of a word", Concat(Words({CMD_SCREEN}), {0xE8}), {}, 1, 2},
        {"stream ends after 2 bytes of a word", Concat(Words({CMD_SCREEN}), {0xE8, 0x03}), {}, 1, 2},
        {"stream ends after 3 bytes of a word", Concat(Words({CMD_SCREEN}), {0xE8, 0x03, 0x00}), {}, 1, 2},
        {"first read fails", Words({CMD_SCREEN, CMD_CLOSE}), {{0, FailWith(E_FAIL)}}, 0, 1},
        {"read fails after a request", Words({CMD_SCREEN, CMD_SCREEN}), {{1, FailWith(E_ABORT)}}, 1, 2},
        {"no CMD_CLOSE, stream just ends", Words({CMD_SCREEN, CMD_SCREEN}), {}, 2, 3},
        // The record read fails; the loop goes on with the next word.
        {"record read fails", Words({CMD_INPUT, CMD_SCREEN, CMD_CLOSE}), {{1, FailWith(E_FAIL)}}, 1, 4},
        {"CMD_INPUT then 27 bytes", Concat(Words({CMD_INPUT}), std::vector<uint8_t>(27, 0)), {}, 0, 3},
        {"CMD_INPUT then nothing", Words({CMD_INPUT}), {}, 0, 3},
        {"words after CMD_CLOSE are not read", Words({CMD_CLOSE, CMD_SCREEN, CMD_SCREEN}), {}, 0, 1},
    };

    PellisardExport dll;
    ASSERT_TRUE(dll.Loaded());
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const uint32_t stride = ((width * 16 + 31) / 32) * 4;
    const uint32_t cbPayload = FRAME_INFO_SIZE + stride * height;

    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStream stream;
        stream.input = c.script;
        stream.readFaults = c.readFaults;

        const PellisardExport::Outcome out = dll.Serve(stream);
        EXPECT_EQ(out.hr, S_OK);
        EXPECT_EQ(out.cbOutput, 0u);
        EXPECT_EQ(out.pOutput, nullptr);
        EXPECT_EQ(stream.References(), 0) << "the export releases its end exactly once";
        EXPECT_EQ(stream.readCalls, c.readsExpected);

        std::string error;
        const std::vector<FrameReply> replies = ParseReplies(stream.written, error);
        EXPECT_EQ(error, "");
        ASSERT_EQ(replies.size(), c.frames);
        for (const FrameReply& r : replies) {
            EXPECT_EQ(r.dwTag, CMD_SCREEN);
            EXPECT_EQ(r.cbPayload, cbPayload);
            const std::vector<uint8_t> payload = r.payload;
            ASSERT_EQ(payload.size(), cbPayload) << "the frame decodes to the whole payload";
            EXPECT_EQ(PayloadHeader(payload).biWidth, width);
            EXPECT_EQ(PayloadHeader(payload).biHeight, height);
        }
    }
}

TEST(CommandLoop, ExportFreesTheInputBufferWithLocalFree)
{
    PellisardExport dll;
    ASSERT_TRUE(dll.Loaded());
    // A fixed block's handle is its address, so the same value serves as the buffer, the LocalFree
    // argument and the HeapValidate argument.
    BYTE* input = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, 64));
    ASSERT_NE(input, nullptr);
    // Shows that the check accepts the block while it is live; without this, the false result
    // expected after Serve would prove nothing.
    ASSERT_TRUE(HeapValidate(GetProcessHeap(), 0, input));

    ScriptedStream stream;
    stream.PushWord(CMD_CLOSE);
    const PellisardExport::Outcome out = dll.Serve(stream, input, 64);
    EXPECT_EQ(out.hr, S_OK);
    EXPECT_FALSE(HeapValidate(GetProcessHeap(), 0, input)) << "input block still allocated";
    EXPECT_EQ(stream.References(), 0);
    EXPECT_TRUE(stream.written.empty());
}

// The export's work given a table: the input block goes back through the table, as every other
// system call of a connection does, once, after the connection's own blocks are freed.
TEST(CommandLoop, ServeConnectionFreesTheInputBlockThroughItsTable)
{
    FakePlatform os;
    BYTE* input = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, 64));
    ASSERT_NE(input, nullptr);
    ScriptedStream stream;
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_CLOSE);
    DWORD cbOutput = 0xDEADBEEF;
    BYTE* pOutput = reinterpret_cast<BYTE*>(0x1);

    EXPECT_EQ(ServeConnection(input, &cbOutput, &pOutput, &stream, os.Table()), S_OK);
    EXPECT_EQ(os.localFrees, std::vector<HLOCAL>{input});
    EXPECT_EQ(os.allocatedAtLocalFree, 0) << "the frame buffers are freed before the input block";
    EXPECT_FALSE(HeapValidate(GetProcessHeap(), 0, input)) << "input block still allocated";
    EXPECT_EQ(cbOutput, 0u);
    EXPECT_EQ(pOutput, nullptr);
    EXPECT_EQ(stream.References(), 0);
    std::string error;
    EXPECT_EQ(ParseReplies(stream.written, error).size(), 1u);
    EXPECT_EQ(error, "");
}

TEST(CommandLoop, ReplyWordsAreSeparateWritesAndPayloadIsAZlibStream)
{
    PellisardExport dll;
    ASSERT_TRUE(dll.Loaded());
    ScriptedStream stream;
    stream.PushWord(CMD_SCREEN);
    stream.PushWord(CMD_CLOSE);
    dll.Serve(stream);

    ASSERT_EQ(stream.writes.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(stream.writes[i].size(), 4u);
    const std::vector<uint8_t>& z = stream.writes[3];
    ASSERT_EQ(z.size(), stream.WrittenWord(4));
    // RFC 1950 header of compress() at the default level: deflate, 32 KB window, check bits.
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0);
    EXPECT_EQ(z[1], 0x9C) << "default compression level";
    std::vector<uint8_t> payload;
    EXPECT_EQ(InflateWholeStream(z.data(), z.size(), stream.WrittenWord(8), payload), "");
}
